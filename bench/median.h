// bench/: what the benchmarks share: the middle value of several runs.
#pragma once

#include <algorithm>
#include <vector>

namespace Bench {

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace Bench

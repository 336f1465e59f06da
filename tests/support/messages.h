#pragma once

#include "errors.h"

#include <QString>
#include <functional>

// The message of the Error an action throws, or empty text when it throws none.
inline QString messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.message();
    }
    return QString();
}

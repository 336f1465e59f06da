// engines/: keeping long reads and writes off a processor penalty that another library leaves.
#pragma once

// Marks the upper halves of the processor's wide vector registers unused, where the processor
// has them. Qt's seeded string hash (any QHash of QString) runs wide vector instructions and
// returns without doing so; until something does, every older vector instruction after it
// (SQLite's, libpq's, ours) waits on those halves, which slowed a read of 900,000 rows by a
// quarter on an AVX-512 processor. Called before a loop over many rows that runs no hash.
void clearUpperVectorState();

// mapping/: the mapping toolkit, the library both the window and the command line use.
#pragma once

#include "mapping_toolkit.h"

#include <QIODevice>

// Mappings in and out as CSV (UTF-8, a header row), read and written in streams: the file's
// rows never all sit in memory. Columns, by header name:
//   tipo, empresa, codigo_otro_sistema, codigo_quendal, nombre_quendal
// Export writes all five; import needs codigo_otro_sistema and codigo_quendal, takes only
// rows of its kind where a tipo column is given, and ignores empresa and nombre_quendal.
namespace MappingCsv {

// The columns' names, as the header writes them.
extern const QStringList header;

// Writes the mappings of the kinds (of one company, or all) to `out` with `separator`
// (',' or ';'); returns the rows written. Throws Error (DatabaseError) when reading fails.
qint64 exportMappings(Mapping::Toolkit& toolkit, const QList<const EquivalenceKind*>& kinds,
                      std::optional<qint32> company, QIODevice& out, char separator = ',',
                      const Mapping::Progress& progress = {});

struct RejectedLine {
    qint64 line = 0; // the file's line, the header being line 1
    QString reason;
};

struct ImportReport {
    qint64 lines = 0;    // data lines read
    qint64 accepted = 0; // lines that would be, or were, added
    QList<RejectedLine> rejected;
    char separator = ',';
    bool written = false;
};

// Reads mappings of one kind into one company. Every line is checked before anything is
// written: codes of the right type and size and not blank, the Quendal code present in its
// source, no code twice in the file, none already mapped in the company. With a line
// rejected, or `dryRun`, nothing is written; otherwise every line is added in one
// transaction. Takes a UTF-8 byte-order mark and ',' or ';' as the separator (told by the
// header). `in` is read twice: a device that cannot seek is copied to a temporary file
// first. Throws Error for a file without the two code columns, DatabaseError when the
// writing fails (nothing written), Error when `progress` cancels (nothing written).
ImportReport importMappings(Mapping::Toolkit& toolkit, const EquivalenceKind& kind, qint32 company,
                            QIODevice& in, bool dryRun, const Mapping::Progress& progress = {});

} // namespace MappingCsv

#include "database_connection.h"

#include "engine_errors.h"
#include "errors.h"

#include "odbc_connection.h"
#include "postgresql_connection.h"
#include "sqlite_connection.h"
#include <QAtomicInteger>

ResultRow::Kind kindOfValue(const QVariant& value) {
    return value.isNull() ? ResultRow::Kind::Null : kindOfType(value.typeId());
}

ResultRow::Kind kindOfType(int typeId) {
    switch (typeId) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return ResultRow::Kind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return ResultRow::Kind::Real;
    case QMetaType::QByteArray:
        return ResultRow::Kind::Binary;
    default:
        return ResultRow::Kind::Text;
    }
}

DatabaseConnection::DatabaseConnection() {
    static QAtomicInteger<quint64> counter;
    serial_ = counter.fetchAndAddRelaxed(1) + 1;
}

std::unique_ptr<DatabaseConnection> openDatabaseConnection(const QString& connectIdentifier,
                                                           const QString& userName,
                                                           const QString& password) {
    const QString identifier = connectIdentifier.trimmed();
    const QLatin1String sqlitePrefix("sqlite:");
    if (identifier.startsWith(sqlitePrefix, Qt::CaseInsensitive))
        return SqliteConnection::open(identifier.mid(sqlitePrefix.size()), userName, password);
    if (isPostgresqlIdentifier(identifier))
        return PostgresqlConnection::open(identifier, userName, password);
    if (identifier.startsWith(QLatin1String("odbc:"), Qt::CaseInsensitive))
        return OdbcConnection::open(identifier, userName, password);
    throw EngineErrors::unresolvedIdentifier(
        QStringLiteral("%1 no es un identificador de conexión: escriba sqlite:<carpeta>, "
                       "postgresql://servidor/base u odbc:<origen de datos>.")
            .arg(identifier.isEmpty() ? QStringLiteral("Un texto vacío") : identifier));
}

namespace {

// Fetches every row of a result into a result set.
class ResultSetCollector : public ResultSink {
public:
    explicit ResultSetCollector(ResultSet& result)
        : result_(result) {}
    void columns(const QList<ResultColumn>& columns) override { result_.columns = columns; }
    void row(const ResultRow& row) override {
        QList<QVariant> values;
        const auto count = static_cast<int>(result_.columns.size());
        values.reserve(count);
        for (int i = 0; i < count; ++i) {
            switch (row.kind(i)) {
            case ResultRow::Kind::Null:
                values.append(QVariant());
                break;
            case ResultRow::Kind::Integer:
                values.append(QVariant(qlonglong(row.integer(i))));
                break;
            case ResultRow::Kind::Real:
                values.append(QVariant(row.real(i)));
                break;
            case ResultRow::Kind::Text:
                values.append(QVariant(QString::fromUtf8(row.bytes(i))));
                break;
            case ResultRow::Kind::Binary:
                values.append(QVariant(row.bytes(i).toByteArray()));
                break;
            }
        }
        result_.rows.push_back(std::move(values));
    }

private:
    ResultSet& result_;
};

} // namespace

void DatabaseConnection::insertRows(const QString& table, const QStringList& columns,
                                    const std::vector<QList<QVariant>>& rows) {
    for (const QList<QVariant>& row : rows)
        insertRow(table, columns, row);
}

void DatabaseConnection::checkRowWidths(const QStringList& columns,
                                        const std::vector<QList<QVariant>>& rows) {
    for (const QList<QVariant>& row : rows) {
        if (row.size() != columns.size())
            throw EngineErrors::bindCountMismatch(columns.size(), row.size());
    }
}

ResultSet DatabaseConnection::query(const QString& text, const QList<QVariant>& binds) {
    ResultSet result;
    ResultSetCollector collector(result);
    read(text, binds, collector);
    return result;
}

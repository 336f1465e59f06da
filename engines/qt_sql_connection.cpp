#include "qt_sql_connection.h"

#include "engine_errors.h"
#include "errors.h"
#include "row_statements.h"
#include "vector_state.h"

#include <QAtomicInteger>
#include <QSqlRecord>

#include <algorithm>

namespace {

QString nextConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("quendal-connection-%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

QtSqlConnection::QtSqlConnection(const QString& driverName)
    : connectionName_(nextConnectionName())
    , database_(QSqlDatabase::addDatabase(driverName, connectionName_)) {
    lastUsed_.start();
}

QtSqlConnection::~QtSqlConnection() {
    database_.close();
    database_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

namespace {

// A row of Qt's values, each text as UTF-8 once.
class VariantRow : public ResultRow {
public:
    explicit VariantRow(int columns)
        : values_(columns)
        , utf8_(columns) {}
    void set(int column, QVariant value) {
        if (value.typeId() == QMetaType::QString)
            utf8_[column] = value.toString().toUtf8();
        else if (value.typeId() == QMetaType::QByteArray)
            utf8_[column] = value.toByteArray();
        values_[column] = std::move(value);
    }
    Kind kind(int column) const override { return kindOfValue(values_.at(column)); }
    qint64 integer(int column) const override { return values_.at(column).toLongLong(); }
    double real(int column) const override { return values_.at(column).toDouble(); }
    QByteArrayView bytes(int column) const override { return utf8_.at(column); }

private:
    QList<QVariant> values_;
    QList<QByteArray> utf8_;
};

} // namespace

void QtSqlConnection::read(const QString& text, const QList<QVariant>& binds, ResultSink& sink) {
    QSqlQuery statement = run(text, binds);
    read(statement, sink);
}

void QtSqlConnection::read(QSqlQuery& statement, ResultSink& sink) {
    const QList<ResultColumn> columns = resultColumns(statement);
    sink.columns(columns);
    const auto count = static_cast<int>(columns.size());
    VariantRow row(count);
    clearUpperVectorState();
    while (statement.next()) {
        for (int i = 0; i < count; ++i)
            row.set(i, fetched(statement.value(i), columns.at(i).type));
        sink.row(row);
    }
    if (statement.lastError().isValid())
        fail(statement);
}

namespace {

ColumnType columnType(const QSqlField& field) {
    const int type = field.metaType().id();
    if (type == QMetaType::QString)
        return ColumnType::Text;
    switch (kindOfType(type)) {
    case ResultRow::Kind::Integer:
        return ColumnType::Integer;
    case ResultRow::Kind::Real:
        // numeric(p) and numeric(p, 0) hold whole numbers, as Oracle's NUMBER(p) does;
        // numeric without a scale, real and double precision do not.
        return field.precision() == 0 ? ColumnType::Integer : ColumnType::Float;
    case ResultRow::Kind::Binary:
        return ColumnType::Binary;
    default:
        return ColumnType::Unknown;
    }
}

} // namespace

QList<ResultColumn> QtSqlConnection::resultColumns(const QSqlQuery& statement) const {
    const QSqlRecord record = statement.record();
    QList<ResultColumn> columns;
    for (int i = 0; i < record.count(); ++i)
        columns.append({record.fieldName(i), columnType(record.field(i))});
    return columns;
}

QVariant QtSqlConnection::fetched(const QVariant& value, ColumnType type) {
    if (type != ColumnType::Integer || value.isNull())
        return value;
    // Qt's drivers give a bigint that is not negative as an unsigned number.
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::UInt)
        return QVariant(value.toLongLong());
    if (value.typeId() != QMetaType::Double)
        return value;
    // A whole number of a decimal column; one beyond 64 bits stays beyond 32 bits all the
    // same, which is all the data layer asks of it.
    constexpr double limit = 9.2e18;
    return QVariant(static_cast<qlonglong>(std::clamp(value.toDouble(), -limit, limit)));
}

QSqlQuery QtSqlConnection::run(const QString& text, const QList<QVariant>& binds) {
    lastUsed_.start();
    // Every mark takes one value and every value one mark: a shifted bind is never sent.
    if (const qsizetype marks = countBindMarks(text, statementDialect()); marks != binds.size())
        throw EngineErrors::bindCountMismatch(marks, binds.size());
    QSqlQuery statement(database_);
    statement.setForwardOnly(true);
    // A statement without binds goes as it is: some (transaction control on PostgreSQL)
    // cannot be prepared.
    if (binds.isEmpty()) {
        if (!statement.exec(text))
            fail(statement);
        return statement;
    }
    if (!statement.prepare(text))
        fail(statement);
    for (const QVariant& value : binds)
        statement.addBindValue(value);
    if (!statement.exec())
        fail(statement);
    return statement;
}

int QtSqlConnection::execute(const QString& text, const QList<QVariant>& binds) {
    return run(text, binds).numRowsAffected();
}

void QtSqlConnection::executeQuietly(const QString& text) noexcept {
    lastUsed_.start();
    QSqlQuery(database_).exec(text);
}

ResultSet QtSqlConnection::readRow(const QString& table, const QVariant& rowId, bool lock) {
    return query(RowStatements::selectRow(table, lock ? lockClause() : QString()), {rowId});
}

int QtSqlConnection::updateRow(const QString& table, const QVariant& rowId,
                               const QStringList& columns, const QList<QVariant>& values) {
    return execute(RowStatements::update(table, columns), QList<QVariant>(values) << rowId);
}

int QtSqlConnection::deleteRow(const QString& table, const QVariant& rowId) {
    return execute(RowStatements::remove(table), {rowId});
}

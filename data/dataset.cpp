/*
 * Reads a statement's whole result into a RowStore, keeps a current record, and writes
 * single-record inserts, updates and deletes back to one table. open and refresh build a ReadKey
 * (prepared text, binds, connection serial, data version) and either reuse rows kept from a recent
 * close or fetch them through Loader, which matches result columns to fields by upper-cased name
 * and checks every value's type. Edits go into buffer_, with original_ holding an edited record's
 * values as read; posts and deletes run in a WriteTransaction after checkRowUnchanged re-reads the
 * row by its identity. storeMatchesRead_ records whether the rows in memory are still exactly as
 * read, which decides whether close may keep them and refresh may skip a read.
 */
#include "dataset.h"

#include <exception>

#include "database_connection.h"
#include "errors.h"
#include "session.h"
#include "statement_text.h"

#include <QHash>
#include <QMetaObject>
#include <algorithm>
#include <limits>

namespace {

// Names a declared column type for type-mismatch messages; Text is reported as "String" and Binary
// as "Blob", the same words valueKindName uses for values.
QString columnTypeName(ColumnType type) {
    switch (type) {
    case ColumnType::Integer:
        return QStringLiteral("Integer");
    case ColumnType::Float:
        return QStringLiteral("Float");
    case ColumnType::Text:
        return QStringLiteral("String");
    case ColumnType::Binary:
        return QStringLiteral("Blob");
    case ColumnType::Unknown:
        break;
    }
    return QStringLiteral("Unknown");
}

// An Unknown declared type is never refused; otherwise integer fields need Integer columns and
// every other field needs Text, so a text field over a Float column fails before any row is read.
bool fits(FieldType field, ColumnType column) {
    if (column == ColumnType::Unknown)
        return true;
    return field == FieldType::Integer ? column == ColumnType::Integer : column == ColumnType::Text;
}

} // namespace

// Each field gets its position in the definition as its index, which is also its slot in buffer_,
// original_ and the row store.
Dataset::Dataset(Session& session, const DatasetDefinition& definition, QObject* parent)
    : QObject(parent)
    , session_(&session)
    , name_(definition.name)
    , statementLines_(definition.statementLines)
    , updatingTable_(definition.updatingTable) {
    setObjectName(name_);
    for (const auto& [variable, kind] : definition.variables)
        variables_.declare(variable, kind);
    for (const FieldDef& def : definition.fields)
        fields_.push_back(std::make_unique<Field>(*this, static_cast<int>(fields_.size()), def));
    session.attach(this);
}

// session_ may already be null here (connection() treats that as logged off), so detach is only
// called while a session remains.
Dataset::~Dataset() {
    if (session_)
        session_->detach(this);
}

void Dataset::declareAndSet(const QString& name, VariableKind kind, const QVariant& value) {
    variables_.declareAndSet(name, kind, value);
}

void Dataset::open() {
    if (isActive())
        return;
    // Rows kept from a close a moment ago serve again when nothing they came from changed.
    std::optional<RowStore> kept = std::exchange(retained_, std::nullopt);
    const ReadKey key = currentReadKey();
    if (kept && canReuse(key)) {
        store_ = std::move(*kept);
        storeMatchesRead_ = true;
        // Reused rows skip Loader, which is what normally sets hasRowIdentity_, so it comes from
        // what the last read found.
        hasRowIdentity_ = lastRead_.hasRowIdentity;
    } else {
        store_ = fetch(key);
    }
    current_ = store_.empty() ? -1 : 0;
    // The state changes only after the rows are in place; a throw from currentReadKey or fetch
    // leaves the dataset Inactive.
    setState(DatasetState::Browse);
    emit rowsReset();
    emit currentChanged(current_);
}

void Dataset::close() {
    if (!isActive())
        return;
    // A pending edit or insert is dropped unposted.
    buffer_.clear();
    original_.clear();
    // The rows are let go once the current event is over, unless an open takes them back
    // in the meantime (OpenTables closes and opens every dataset in one go). Only rows
    // exactly as they were read may be taken back.
    if (storeMatchesRead_)
        retained_ = std::move(store_);
    store_ = RowStore();
    storeMatchesRead_ = false;
    // releaseScheduled_ keeps one queued release at a time, so a close, open and close within one
    // event queue a single release.
    if (retained_ && !releaseScheduled_) {
        releaseScheduled_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                releaseScheduled_ = false;
                retained_.reset();
            },
            Qt::QueuedConnection);
    }
    current_ = -1;
    hasRowIdentity_ = false;
    setState(DatasetState::Inactive);
    emit rowsReset();
    emit currentChanged(current_);
}

void Dataset::refresh() {
    checkActive();
    // Re-reading would throw away what is being typed.
    if (isEditing())
        throw DatabaseError(
            QStringLiteral("%1: Cannot refresh while a record is being edited").arg(name_));
    // Rows are re-read when they were changed in memory since the last read or the key no longer
    // matches; otherwise the same rows stay. A throw from fetch leaves store_ untouched.
    if (const ReadKey key = currentReadKey(); !storeMatchesRead_ || !canReuse(key))
        store_ = fetch(key);
    current_ = store_.empty() ? -1 : 0;
    emit rowsReset();
    emit currentChanged(current_);
}

// prepareStatement builds the text and binds from the statement lines and current variables for
// the connection's dialect.
Dataset::ReadKey Dataset::currentReadKey() {
    // The text is built anew at every open, and parsed by the database anew when it is read.
    DatabaseConnection& database = connection();
    const PreparedStatement prepared =
        prepareStatement(name_, statementText(), variables_, database.statementDialect());
    return ReadKey{prepared.text, prepared.binds, database.serial(), database.dataVersion()};
}

bool Dataset::canReuse(const ReadKey& key) const {
    // Only rows exactly as the same statement read them, on the same connection, when the
    // database can tell that nothing has changed since.
    return key.version.has_value() && lastRead_.version == key.version &&
           lastRead_.connection == key.connection && lastRead_.text == key.text &&
           lastRead_.binds == key.binds;
}

namespace {

// Null never reaches here, because row() handles nulls before any check; any kind besides Integer,
// Real and Text is named "Blob".
QString valueKindName(ResultRow::Kind kind) {
    switch (kind) {
    case ResultRow::Kind::Integer:
        return QStringLiteral("Integer");
    case ResultRow::Kind::Real:
        return QStringLiteral("Float");
    case ResultRow::Kind::Text:
        return QStringLiteral("String");
    default:
        return QStringLiteral("Blob");
    }
}

} // namespace

// Matches a result's columns to the dataset's fields and stores each row as it comes,
// checking every value against its field.
class Dataset::Loader : public ResultSink {
public:
    // The store gets the field types in field order, so store column f belongs to field f.
    explicit Loader(Dataset& dataset)
        : dataset_(dataset) {
        QList<FieldType> types;
        for (const auto& field : dataset_.fields_)
            types << field->type();
        store = RowStore(types);
    }

    // The first column named ROWID in any case becomes the row identity and is not matched to a
    // field; among other duplicate names the first wins, e.g. columns ID, NAME, id map ID to 0 and
    // ignore the third.
    void columns(const QList<ResultColumn>& columns) override {
        QHash<QString, int> columnByName;
        for (int i = 0; i < columns.size(); ++i) {
            const QString name = columns.at(i).name.toUpper();
            if (name == QLatin1String("ROWID") && rowIdColumn < 0)
                rowIdColumn = i;
            else if (!columnByName.contains(name))
                columnByName.insert(name, i);
        }
        for (const auto& field : dataset_.fields_) {
            const int column = columnByName.value(field->name().toUpper(), -1);
            // Every field must find a column; result columns no field names are ignored.
            if (column < 0)
                throw DatabaseError(
                    QStringLiteral("%1: Field '%2' not found").arg(dataset_.name_, field->name()));
            const ColumnType declared = columns.at(column).type;
            if (!fits(field->type(), declared))
                dataset_.typeMismatch(*field, columnTypeName(declared));
            columnOfField.append(column);
        }
    }

    // The identity is stored as a number when it is an integer, left out when null, and kept as
    // raw bytes otherwise; rowIdColumn and columnOfField come from columns(), which must run
    // first.
    void row(const ResultRow& row) override {
        if (rowIdColumn < 0) {
            store.beginRowWithoutId();
        } else {
            switch (row.kind(rowIdColumn)) {
            case ResultRow::Kind::Integer:
                store.beginRow(row.integer(rowIdColumn));
                break;
            case ResultRow::Kind::Null:
                store.beginRowWithoutId();
                break;
            default: {
                const QByteArrayView id = row.bytes(rowIdColumn);
                store.beginRow(id.data(), id.size());
            }
            }
        }
        for (int f = 0; f < columnOfField.size(); ++f) {
            const int column = columnOfField.at(f);
            const ResultRow::Kind kind = row.kind(column);
            if (kind == ResultRow::Kind::Null) {
                // Null fits a field of any type.
                store.appendNull(f);
                continue;
            }
            const Field& field = *dataset_.fields_.at(size_t(f));
            if (field.type() == FieldType::Integer) {
                if (kind != ResultRow::Kind::Integer)
                    dataset_.typeMismatch(field, valueKindName(kind));
                const qint64 number = row.integer(column);
                // The store holds 32-bit integers, so an integer such as 3000000000 is refused as
                // "LargeInt"; a Real in an integer field already failed above as "Float".
                if (number < std::numeric_limits<qint32>::min() ||
                    number > std::numeric_limits<qint32>::max())
                    dataset_.typeMismatch(field, QStringLiteral("LargeInt"));
                store.appendInteger(f, static_cast<qint32>(number));
            } else {
                if (kind != ResultRow::Kind::Text)
                    dataset_.typeMismatch(field, valueKindName(kind));
                const QByteArrayView text = row.bytes(column);
                store.appendText(f, text.data(), text.size());
            }
        }
    }

    RowStore store;
    QList<int> columnOfField;
    int rowIdColumn = -1;

private:
    Dataset& dataset_;
};

// read hands the result to loader; a type or missing-field error thrown from it aborts before any
// state below changes, so lastRead_ and fieldsInSelectOrder_ stay as they were.
RowStore Dataset::fetch(const ReadKey& key) {
    Loader loader(*this);
    connection().read(key.text, key.binds, loader);
    loader.store.squeeze();

    QList<int> fieldsInSelectOrder;
    for (int f = 0; f < loader.columnOfField.size(); ++f)
        fieldsInSelectOrder.append(f);
    // Field indexes ordered by their result column, stable so ties keep field order: fields A, B,
    // C at columns 2, 0, 1 give B, C, A. Writes send columns in this order.
    std::stable_sort(
        fieldsInSelectOrder.begin(), fieldsInSelectOrder.end(),
        [&loader](int a, int b) { return loader.columnOfField[a] < loader.columnOfField[b]; });
    fieldsInSelectOrder_ = fieldsInSelectOrder;
    hasRowIdentity_ = loader.rowIdColumn >= 0;
    lastRead_ = key;
    lastRead_.hasRowIdentity = hasRowIdentity_;
    storeMatchesRead_ = true;
    return std::move(loader.store);
}

// Never returns; the message gives the field's expected type and the kind actually found.
void Dataset::typeMismatch(const Field& field, const QString& actual) const {
    throw DatabaseError(QStringLiteral("%1: Type mismatch for field '%2', expecting: %3 actual: %4")
                            .arg(name_, field.name(), fieldTypeName(field.type()), actual));
}

namespace {

// A text as it is written: trailing blanks cut.
QVariant writtenValue(const QVariant& value) {
    // Only QString values change, and only trailing spaces go: "AB  " becomes "AB", leading blanks
    // stay.
    if (value.typeId() != QMetaType::QString)
        return value;
    QString text = value.toString();
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

// Null equals only null; integer fields compare as 64-bit numbers and others as text, so a text
// "5" and an integer 5 count as the same in a text field.
bool sameValue(FieldType type, const QVariant& record, const QVariant& row) {
    if (record.isNull() || row.isNull())
        return record.isNull() == row.isNull();
    if (type == FieldType::Integer)
        return record.toLongLong() == row.toLongLong();
    return record.toString() == row.toString();
}

// Whether a field still holds what was read: null and type alike, text character for character.
bool sameStoredValue(const QVariant& value, const QVariant& read) {
    // Unlike sameValue, a string never equals a non-string: QString "5" against int 5 counts as
    // changed.
    if (value.isNull() || read.isNull())
        return value.isNull() == read.isNull();
    if (value.typeId() == QMetaType::QString || read.typeId() == QMetaType::QString)
        return value.typeId() == read.typeId() && value.toString() == read.toString();
    return value.toLongLong() == read.toLongLong();
}

// Null always fits; checkRowUnchanged compares only values of the field's own type, so a column
// the table holds in another type is never reported as changed.
bool columnHasType(FieldType type, const QVariant& value) {
    if (value.isNull())
        return true;
    const int id = value.typeId();
    return type == FieldType::Integer ? (id == QMetaType::LongLong || id == QMetaType::Int)
                                      : id == QMetaType::QString;
}

using RecordMessages::changedByAnother;
using RecordMessages::deletedByAnother;

} // namespace

DatabaseConnection& Dataset::connection() const {
    // A session that went before its datasets leaves them logged off.
    if (!session_)
        throw DatabaseError(QStringLiteral("Not logged on"));
    return session_->connection();
}

void Dataset::checkActive() const {
    if (!isActive())
        throw DatabaseError(
            QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(name_));
}

// A dataset whose statement selects no ROWID, or that has no updating table, can only be read.
void Dataset::checkWritable() const {
    checkActive();
    if (!hasRowIdentity_ || updatingTable_.isEmpty())
        throw DatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(name_));
}

void Dataset::insert() {
    checkWritable();
    // A failing post throws here and no row is inserted.
    if (isEditing())
        post();
    // The new row goes before the current one, or at 0 when there is none; every value starts
    // null.
    const int position = current_ < 0 ? 0 : current_;
    QList<QVariant> blank(static_cast<qsizetype>(fields_.size()));
    store_.insertRow(position, blank);
    // Rows changed in memory are no longer what was read, so close will not keep them and refresh
    // will read again.
    storeMatchesRead_ = false;
    buffer_ = blank;
    current_ = position;
    setState(DatasetState::Insert);
    emit recordInserted(position);
    emit currentChanged(current_);
}

void Dataset::edit() {
    checkWritable();
    if (isEditing())
        return;
    // With no rows there is no record to edit, so an insert starts instead.
    if (store_.empty()) {
        insert();
        return;
    }
    const QList<QVariant> values = store_.values(current_);
    std::exception_ptr lost;
    try {
        checkRowUnchanged(connection(), values, false);
    } catch (const DatabaseError& error) {
        // With the server away, what the user begins to type is kept: the save checks the
        // row again.
        if (error.kind() != DatabaseError::Kind::ConnectionLost)
            throw;
        // The loss is held until edit state is entered, so the caller gets the exception with the
        // record already editable.
        lost = std::current_exception();
    }
    buffer_ = values;
    original_ = values;
    setState(DatasetState::Edit);
    if (lost)
        std::rethrow_exception(lost);
}

void Dataset::setFieldValue(int fieldIndex, const QVariant& value) {
    const Field& field = *fields_.at(fieldIndex);
    if (!isEditing())
        throw DatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(name_));
    if (field.isReadOnly())
        throw DatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field.name()));
    // converted may throw before buffer_ is touched, leaving the previous value.
    buffer_[fieldIndex] = field.converted(value);
    emit recordChanged(current_);
}

void Dataset::updateRecord() {
    for (RecordEditor* editor : std::as_const(editors_))
        editor->updateRecord();
}

void Dataset::post() {
    if (!isEditing())
        return;
    // Editors hand their text to buffer_ first; if one refuses, nothing is written and the state
    // stays.
    updateRecord();
    if (state_ == DatasetState::Insert) {
        postInsert();
    } else {
        postEdit();
    }
    // Also runs when a blank insert was dropped without writing, since postInsert returns normally
    // then.
    if (afterPost_)
        afterPost_(this);
}

void Dataset::postInsert() {
    QStringList columns;
    QList<QVariant> values;
    QList<QVariant> stored = buffer_;
    for (int index : std::as_const(fieldsInSelectOrder_)) {
        if (!isValue(buffer_.at(index)))
            continue;
        // stored keeps the trimmed texts, so the rows in memory match what was written; fields
        // without a value keep their buffer entry.
        stored[index] = writtenValue(buffer_.at(index));
        columns << fields_.at(index)->name();
        values << stored.at(index);
    }
    if (columns.isEmpty()) {
        // Nothing was typed: there is nothing to write, and nothing to keep.
        dropPendingInsert();
        return;
    }
    DatabaseConnection& database = connection();
    WriteTransaction write(database);
    const QVariant rowId = database.insertRow(updatingTable_, columns, values);
    // Commit is reached only when insertRow returns, and store_ changes only after it, so a
    // failure leaves the record as typed.
    write.commit();
    store_.setRow(current_, stored);
    // The returned identity lets later edits and deletes of this record address its row.
    store_.setRowId(current_, rowId);
    buffer_.clear();
    setState(DatasetState::Browse);
    emit recordChanged(current_);
}

void Dataset::postEdit() {
    // Only what the user changed is written; an unchanged value, even one the database
    // stored with trailing blanks, is never sent back.
    QList<int> changed;
    for (int index : std::as_const(fieldsInSelectOrder_)) {
        if (!fields_.at(index)->isReadOnly() &&
            !sameStoredValue(buffer_.at(index), original_.at(index)))
            changed << index;
    }
    QList<QVariant> stored = buffer_;
    if (!changed.isEmpty()) {
        DatabaseConnection& database = connection();
        WriteTransaction write(database);
        // Locks the row and compares it with the values as read before the edit, throwing
        // changedByAnother or deletedByAnother.
        const QStringList tableColumns = checkRowUnchanged(database, original_, true);
        QStringList columns;
        QList<QVariant> values;
        for (int index : std::as_const(changed)) {
            // A column the statement computes or joins (a description) is not the table's.
            if (!tableColumns.contains(fields_.at(index)->name(), Qt::CaseInsensitive))
                continue;
            stored[index] = writtenValue(buffer_.at(index));
            columns << fields_.at(index)->name();
            values << stored.at(index);
        }
        // updateRow reporting 0 rows means the row disappeared after the check.
        if (!columns.isEmpty() &&
            database.updateRow(updatingTable_, store_.rowId(current_), columns, values) == 0)
            throw DatabaseError(deletedByAnother);
        write.commit();
        // Changed values that are not table columns still go into the rows in memory, untrimmed.
        store_.setRow(current_, stored);
        storeMatchesRead_ = false;
    }
    buffer_.clear();
    original_.clear();
    setState(DatasetState::Browse);
    emit recordChanged(current_);
}

// In browse or inactive state nothing happens.
void Dataset::cancel() {
    if (state_ == DatasetState::Insert) {
        dropPendingInsert();
    } else if (state_ == DatasetState::Edit) {
        buffer_.clear();
        original_.clear();
        setState(DatasetState::Browse);
        emit recordChanged(current_);
    }
}

void Dataset::dropPendingInsert() {
    // buffer_ is cleared and the state is Browse before the removal signals, so a view calling
    // valueAt reads the store, not the emptied buffer.
    buffer_.clear();
    setState(DatasetState::Browse);
    removeCurrentRecord();
}

void Dataset::removeCurrentRecord() {
    const int position = current_;
    store_.removeRow(position);
    storeMatchesRead_ = false;
    // Removing index 4 of 5 rows makes 3 current; removing index 1 of 5 keeps 1, now the next row.
    current_ = store_.empty() ? -1 : std::min(position, recordCount() - 1);
    emit recordRemoved(position);
    emit currentChanged(current_);
}

void Dataset::deleteRecord() {
    checkWritable();
    if (state_ == DatasetState::Insert) {
        cancel();
        return;
    }
    if (store_.empty())
        throw DatabaseError(
            QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(name_));
    DatabaseConnection& database = connection();
    {
        WriteTransaction write(database);
        checkRowUnchanged(database, store_.values(current_), true);
        if (database.deleteRow(updatingTable_, store_.rowId(current_)) == 0)
            throw DatabaseError(deletedByAnother);
        write.commit();
    }
    // A pending edit goes with its row; had the delete failed, it would have stayed as typed.
    buffer_.clear();
    original_.clear();
    setState(DatasetState::Browse);
    removeCurrentRecord();
}

QStringList Dataset::checkRowUnchanged(DatabaseConnection& connection,
                                       const QList<QVariant>& values, bool lock) const {
    // A record without identity cannot be found again, so it is treated as deleted.
    const QVariant rowId = store_.rowId(current_);
    if (rowId.isNull())
        throw DatabaseError(deletedByAnother);
    const ResultSet row = connection.readRow(updatingTable_, rowId, lock);
    if (row.rows.empty())
        throw DatabaseError(deletedByAnother);
    QStringList columns;
    for (const ResultColumn& column : row.columns)
        columns << column.name;
    // Fields with no table column (computed or joined) are skipped; values is indexed by each
    // field's index.
    for (const auto& field : fields_) {
        const auto found =
            std::find_if(columns.cbegin(), columns.cend(), [&field](const QString& column) {
                return column.compare(field->name(), Qt::CaseInsensitive) == 0;
            });
        if (found == columns.cend())
            continue;
        const qsizetype column = found - columns.cbegin();
        const QVariant& stored = row.rows.front().at(column);
        if (columnHasType(field->type(), stored) &&
            !sameValue(field->type(), values.at(field->index()), stored))
            throw DatabaseError(changedByAnother);
    }
    return columns;
}

// stateChanged goes out only on a real change.
void Dataset::setState(DatasetState state) {
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged(state_);
}

void Dataset::moveTo(int index) {
    // A move that clamps to the current record returns before posting, so a pending edit stays
    // pending.
    if (store_.empty() || std::clamp(index, 0, recordCount() - 1) == current_)
        return;
    if (isEditing()) {
        // The pending record is posted first, so that it is written where it stands; a
        // blank insert that goes away moves the rows after it up by one.
        const int pending = current_;
        const int before = recordCount();
        post();
        // Example: a blank insert at 2 and a move to 5; the post drops the blank, rows shift up,
        // and the target becomes 4.
        if (recordCount() < before && index > pending)
            --index;
        // Dropping the only row leaves nothing to move to.
        if (store_.empty())
            return;
    }
    // Clamped again because the post may have changed the row count.
    const int clamped = std::clamp(index, 0, recordCount() - 1);
    if (clamped == current_)
        return;
    current_ = clamped;
    emit currentChanged(current_);
}

QVariant Dataset::rowId() const {
    return current_ < 0 ? QVariant() : store_.rowId(current_);
}

Field* Dataset::findField(const QString& name) const {
    for (const auto& field : fields_) {
        if (field->name().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    }
    return nullptr;
}

Field& Dataset::fieldByName(const QString& name) const {
    Field* field = findField(name);
    if (!field)
        throw DatabaseError(QStringLiteral("%1: Field '%2' not found").arg(name_, name));
    return *field;
}

QVariant Dataset::valueAt(int row, int fieldIndex) const {
    // Out-of-range rows or fields give a null QVariant rather than throwing.
    if (row < 0 || row >= recordCount() || fieldIndex < 0 || fieldIndex >= int(fields_.size()))
        return QVariant();
    if (isEditing() && row == current_)
        return buffer_.at(fieldIndex);
    return store_.value(row, fieldIndex);
}

qint32 Dataset::integerAt(int row, int fieldIndex, bool* null) const {
    // On the record being edited the buffer is read, converted with toInt; `null` must point to a
    // bool.
    if (isEditing() && row == current_) {
        const QVariant& value = buffer_.at(fieldIndex);
        *null = value.isNull();
        return value.toInt();
    }
    return store_.integer(row, fieldIndex, null);
}

QVariant Dataset::currentValue(int fieldIndex) const {
    return valueAt(current_, fieldIndex);
}

// The name becomes the object name; the dataset is only referred to, not owned.
DataSource::DataSource(QString name, Dataset& dataset, QObject* parent)
    : QObject(parent)
    , dataset_(dataset) {
    setObjectName(name);
}

// data/: datasets over the engines, the data module, its settings and the nine kinds.
#pragma once

#include "field.h"
#include "row_store.h"
#include "variables.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DatabaseConnection;
class Session;
struct ResultSet;

enum class DatasetState { Inactive, Browse, Edit, Insert };

// What a write of one record tells when it cannot be made: the row went or changed under it
// (another session's write since it was read), or its values are stored already (a unique
// key). Every way of writing a record says the same.
namespace RecordMessages {
inline const QString deletedByAnother = QStringLiteral("Record has been deleted by another user");
inline const QString changedByAnother = QStringLiteral("Record has been changed by another user");
inline const QString alreadyStored = QStringLiteral("Estos datos ya estan cadastrados.");
} // namespace RecordMessages

// A control that edits a field of a dataset's current record and keeps what the user
// typed until it hands it over.
class RecordEditor {
public:
    // Hands the pending text to the field; throws Error when the field refuses it.
    virtual void updateRecord() = 0;

protected:
    ~RecordEditor() = default;
};

// What a dataset is made of, fixed when it is built.
struct DatasetDefinition {
    QString name;
    QStringList statementLines;
    QList<FieldDef> fields;
    QList<QPair<QString, VariableKind>> variables; // declared without values
    QString updatingTable;                         // empty: the dataset is never written
};

// A query with named variables and a fixed list of fields, read whole into memory,
// with a current record.
class Dataset : public QObject {
    Q_OBJECT
public:
    Dataset(Session& session, const DatasetDefinition& definition, QObject* parent = nullptr);
    ~Dataset() override;

    const QString& name() const { return name_; }
    const QStringList& statementLines() const { return statementLines_; }
    QString statementText() const { return statementLines_.join(QLatin1Char('\n')); }
    const QString& updatingTable() const { return updatingTable_; }

    VariableList& variables() { return variables_; }
    const VariableList& variables() const { return variables_; }
    // Declares the variable, replacing one of the same name in its place, and sets it.
    void declareAndSet(const QString& name, VariableKind kind, const QVariant& value);

    // Substitutes, binds and runs the statement and fetches every row; the first row
    // becomes current. Does nothing when already open. On failure throws
    // DatabaseError and stays closed. When the database can tell that nothing the
    // statement reads has changed since the same statement read the rows it still holds,
    // those rows serve without running it again.
    void open();
    // Drops the rows, freed once the current event is over. Does nothing when already
    // closed; never throws.
    void close();
    // Runs the statement again with the current variables and makes the first row
    // current (rows still as the database has them are kept, as open() does). On
    // failure throws DatabaseError and keeps the rows it had.
    void refresh();

    bool isActive() const { return state_ != DatasetState::Inactive; }
    DatasetState state() const { return state_; }

    // True when the statement selects a row identity, so rows can be written.
    bool hasRowIdentity() const { return hasRowIdentity_; }
    int recordCount() const { return store_.size(); }
    bool isEmpty() const { return store_.empty(); }
    // Bytes that the rows in memory take.
    size_t memoryUsed() const {
        return store_.memoryUsed() + (retained_ ? retained_->memoryUsed() : 0);
    }
    // Index of the current record, -1 when there is none.
    int currentIndex() const { return current_; }
    // Makes the record at `index` current; an index outside the rows is clamped. A pending
    // edit or insert is posted first; when the post fails, it throws and nothing moves.
    void moveTo(int index);
    void first() { moveTo(0); }
    void last() { moveTo(recordCount() - 1); }
    void next() { moveTo(current_ + 1); }
    void prior() { moveTo(current_ - 1); }
    // Row identity of the current record, null when there is none.
    QVariant rowId() const;

    const std::vector<std::unique_ptr<Field>>& fields() const { return fields_; }
    // The field of that name (any case), or nullptr.
    Field* findField(const QString& name) const;
    // The field of that name; throws DatabaseError "<dataset>: Field 'X' not found".
    Field& fieldByName(const QString& name) const;

    // Runs after a record has been posted; its failure passes to whoever posted.
    void setAfterPost(std::function<void(Dataset*)> handler) { afterPost_ = std::move(handler); }

    // Starts a new, empty record before the current one (at the start when there is
    // none); the dataset enters insert state. A pending edit or insert is posted first.
    void insert();
    // Puts the current record into edit state after re-reading its row, unlocked: throws
    // DatabaseError "Record has been deleted by another user" or "Record has been changed
    // by another user" and stays in browse state when the row is not as it was read.
    // When the connection is lost it enters edit state all the same (the save reads the row
    // again, and cannot be made without the server), then throws the loss for the user to be
    // told. On an empty dataset, starts an insert instead.
    void edit();
    // Writes the pending record, each write committed at once: an inserted record is
    // inserted (with only the fields that have a value), an edited one updated (only the
    // table's columns whose value the user changed, after locking and checking its row;
    // read-only fields never). On failure everything is
    // rolled back, DatabaseError is thrown and the record stays as typed. Then the
    // after-post handler runs. Editors hand over their text first. Does nothing in
    // browse state.
    void post();
    // Drops a pending insert, or gives an edited record its former values; back to browse.
    void cancel();
    // Deletes the current record's row after locking and checking it against the values
    // read, commits, and drops the record with any pending edit. A pending insert is
    // cancelled instead. On failure the dataset stays as it was, a pending edit as typed.
    void deleteRecord();
    bool isEditing() const {
        return state_ == DatasetState::Edit || state_ == DatasetState::Insert;
    }

    // Editors whose pending text is handed to the fields before every post.
    void addEditor(RecordEditor* editor) { editors_.append(editor); }
    // Has every editor hand its pending text to its field; throws Error when a field
    // refuses it.
    void updateRecord();
    void removeEditor(RecordEditor* editor) { editors_.removeAll(editor); }

    // Gives a field of the record being edited or inserted a new value, converted to the
    // field's type; throws Error when the value does not fit the field, and
    // DatabaseError when the dataset is not in edit or insert state.
    void setFieldValue(int fieldIndex, const QVariant& value);

    // Value of a field in any row, for views that show every row.
    QVariant valueAt(int row, int fieldIndex) const;
    // The integer of an integer field in any row, without making a QVariant; `null` tells
    // whether there is none.
    qint32 integerAt(int row, int fieldIndex, bool* null) const;
    // Value of a field in the current record, null without one.
    QVariant currentValue(int fieldIndex) const;

signals:
    // The rows were replaced or dropped (open, refresh, close).
    void rowsReset();
    void currentChanged(int index);
    void stateChanged(DatasetState state);
    // A record was added at, removed from, or changed at an index.
    void recordInserted(int index);
    void recordRemoved(int index);
    void recordChanged(int index);

private:
    friend class Session;
    class Loader;
    // What a read was: the text and binds sent, on which connection, at which version of
    // the data.
    struct ReadKey {
        QString text;
        QList<QVariant> binds;
        quint64 connection = 0;
        std::optional<quint64> version;
        bool hasRowIdentity = false; // what the read found
    };

    // Reads the rows `key` names; the key becomes the last read.
    RowStore fetch(const ReadKey& key);
    ReadKey currentReadKey();
    bool canReuse(const ReadKey& key) const;
    void setState(DatasetState state);
    // The session's connection; throws DatabaseError "Not logged on" without one.
    DatabaseConnection& connection() const;
    void checkActive() const;
    void checkWritable() const;
    void dropPendingInsert();
    // Drops the current record from the rows; the next one (or the last) becomes current.
    void removeCurrentRecord();
    void postInsert();
    void postEdit();
    // Re-reads the current record's row and compares it with `values`; returns the names
    // of the table's columns.
    QStringList checkRowUnchanged(DatabaseConnection& connection, const QList<QVariant>& values,
                                  bool lock) const;
    [[noreturn]] void typeMismatch(const Field& field, const QString& actual) const;

    Session* session_;
    QString name_;
    QStringList statementLines_;
    QString updatingTable_;
    VariableList variables_;
    std::vector<std::unique_ptr<Field>> fields_;
    RowStore store_;
    // The rows of the last close, exactly as read, until the event that closed them is over.
    std::optional<RowStore> retained_;
    bool releaseScheduled_ = false;
    ReadKey lastRead_;
    // The rows held (store_) are still exactly what the last read returned: nothing
    // inserted, changed or removed in memory since.
    bool storeMatchesRead_ = false;
    QList<int> fieldsInSelectOrder_;
    // The record being inserted or edited, and an edited record's values before the edit.
    QList<QVariant> buffer_;
    QList<QVariant> original_;
    int current_ = -1;
    bool hasRowIdentity_ = false;
    DatasetState state_ = DatasetState::Inactive;
    std::function<void(Dataset*)> afterPost_;
    QList<RecordEditor*> editors_;
};

// What data-aware controls bind to: a named link to one dataset.
class DataSource : public QObject {
    Q_OBJECT
public:
    DataSource(QString name, Dataset& dataset, QObject* parent = nullptr);
    Dataset& dataSet() const { return dataset_; }

private:
    Dataset& dataset_;
};

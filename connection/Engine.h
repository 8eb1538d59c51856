#pragma once
#include "Schema.h"
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace NexoFrame {

// What differs between the database engines. Everything above the connection sees only
// `Connection` and its recordsets.
class Engine {
public:
    virtual ~Engine() = default;
    virtual QString name() const = 0;

    // What open() may do to the database: make it when the file is missing (the program's own
    // use), only open one that is there (a backup, a restore's source), or also only read it
    // (a check: not even the journal mode changes).
    enum class OpenMode { Create, Existing, ReadOnly };
    void setOpenMode(OpenMode mode) { m_openMode = mode; }
    OpenMode openMode() const { return m_openMode; }

    // Opens `target` into `db` (which the engine creates under `connectionName`).
    // On failure returns false and a Hungarian message for the user.
    virtual bool open(QSqlDatabase& db, const QString& connectionName, const QString& target,
                      QString* error) = 0;
    // Opens the same database again after the link to it was lost.
    virtual bool reopen(QSqlDatabase& db, QString* error) = 0;
    // Whether the link to the database is gone (the server went away), as opposed to a
    // statement that failed on its own.
    virtual bool connectionLost(QSqlDatabase& db) const = 0;
    // The database as the user names it (a file, or a server address without password).
    virtual QString databaseName() const = 0;
    // The database's folder on this machine, without a trailing separator: a file's own
    // folder; for a server, the program's data folder.
    virtual QString folder() const = 0;

    // Schema: a column's type with its collation, an index column, an ORDER BY term.
    // Both engines sort nulls first and Hungarian text in Hungarian order.
    virtual QString sqlType(const ColumnDef& c) const = 0;
    virtual QString indexColumn(const QString& quotedColumn) const = 0;
    virtual QString orderTerm(const QString& quotedColumn, bool descending) const = 0;
    // Hungarian order where the schema cannot name it (SQLite: a collation only this program
    // knows would shut every other client out of the file). A column of TableDef::sortKeys then
    // keeps its text's sort key in a column of its own, which the program fills: its name in
    // the newest layout ("" where the column itself sorts in Hungarian order); the one the open
    // database has (none before its upgrade), which reads sort by; and the key of a value as
    // that column holds it, for comparisons with it.
    virtual QString sortKeyColumn(const TableDef&, const QString&) const { return QString(); }
    virtual QString keptSortKey(const TableDef&, const QString&) const { return QString(); }
    virtual QVariant sortKey(const QVariant& text) const { return text; }
    // The same in SQL, for the program's own statements (a function only its links know).
    virtual QString sortKeySql(const QString& textExpression) const { return textExpression; }
    // A text expression in Hungarian order, for an ORDER BY or a comparison (COLLATE nexo_hu,
    // which both engines know, where the column's own collation is another).
    virtual QString hungarian(const QString& textExpression) const { return textExpression; }
    // What a column of a table or view sorts by: its sort key column, a text in Hungarian
    // order, or the column itself. `table` may be null (a column of no schema table).
    QString sortExpression(const TableDef* table, const QString& column) const;
    // The columns and the statements (triggers, indexes) a table keeps its sort keys with.
    virtual QStringList sortKeyColumnsSql(const TableDef&) const { return {}; }
    virtual QStringList sortKeyStatements(const TableDef&) const { return {}; }
    // Once the layout is current: the sort keys others left empty filled again, and the
    // program's own writes kept filling them (nothing where the schema keeps the order).
    virtual void keepSortKeys(QSqlDatabase&) {}
    // The tables of the database, lower-case.
    virtual QStringList tables(QSqlDatabase& db) const = 0;
    // The names of its indexes, lower-case (the primary keys' own left out where the engine names them).
    virtual QStringList indexes(QSqlDatabase& db) const = 0;
    // Whatever the schema needs before its tables (run inside the creating transaction).
    virtual bool prepareSchema(QSqlDatabase& db, QString* error) const = 0;
    // The larger of two SQL expressions.
    virtual QString greatest(const QString& a, const QString& b) const = 0;
    // Whether a WITH clause may write (INSERT ... RETURNING), so that the keys of new rows
    // and the rows themselves go to a server in one statement.
    virtual bool writesInWith() const = 0;
    // Whether a new row given no key takes the largest key of its table plus one (a file's
    // rowid), so that rows inserted together are keyed one after the other without numbering
    // them in the statement.
    virtual bool keysFollowLargest() const { return false; }
    // Whether an UPDATE can hand back the row as it was before (a join of the table with
    // itself in RETURNING), so that a change need not read the row first.
    virtual bool returnsOldRow() const { return false; }
    // Many rows written at once in the engine's bulk way (a server's COPY), where it has one;
    // `rows` hold the values of `columns` as the engine stores them. False with the reason
    // when the rows could not be written.
    virtual bool copies() const { return false; }
    virtual bool copyRows(QSqlDatabase&, const QString& /*table*/, const QStringList& /*columns*/,
                          const QList<QVariantList>& /*rows*/, QString* error)
    {
        *error = QStringLiteral("Az adatbázis nem ismeri a tömeges írást.");
        return false;
    }
    // What the user should know once about how the database is kept (empty: nothing).
    virtual QString notice() const { return QString(); }

    // Value conversion between the module's types and what the engine stores. Both engines
    // keep dates as the clock reads, without a zone, to the second, and differ in booleans.
    QVariant toDb(const ColumnDef& c, const QVariant& v) const;
    QVariant fromDb(const ColumnDef& c, const QVariant& v) const;
    virtual QVariant storedBool(bool v) const = 0;

    // The master lock: a write transaction that excludes every other user of the database
    // and that the engine releases when the holder dies. Waits at most `waitMs` for a
    // holder to finish (0: not at all); refused otherwise.
    virtual bool tryMasterLock(QSqlDatabase& db, int waitMs) = 0;
    // The master lock sent with the write's first statement instead of in a round trip of
    // its own (a server, where a save is mostly round trips); false where the engine does not,
    // and the lock is then taken with tryMasterLock. When another holder had it, nothing of
    // that statement ran, it failed, and lockRefusedLate says so (once).
    virtual bool lockWithNextStatement(QSqlDatabase&) { return false; }
    virtual bool lockRefusedLate(QSqlDatabase&) { return false; }
    // A savepoint sent with the next statement; false: run it now.
    virtual bool savepointWithNextStatement(QSqlDatabase&, const QString&) { return false; }
    // Commits the locked transaction and frees the lock. On false the commit failed and
    // the caller rolls back and frees the lock itself (unless the link is gone).
    virtual bool commitAndRelease(QSqlDatabase& db) = 0;
    // Frees the lock after the locked transaction has ended otherwise.
    virtual void releaseMasterLock(QSqlDatabase& db) = 0;
    // Whether the lock stays held when its transaction is rolled back and begun anew
    // (a server's session lock), so that an undo at the start of it needs no savepoint.
    virtual bool lockOutlivesTransaction() const = 0;
    virtual bool beginPlain(QSqlDatabase& db) = 0;
    virtual bool commit(QSqlDatabase& db) = 0;
    virtual bool rollback(QSqlDatabase& db) = 0;
    // Rolls the transaction back and begins a new one.
    virtual bool rollbackAndBegin(QSqlDatabase& db) = 0;

    // Forget cached state so the next read sees other users' writes.
    virtual void idle(QSqlDatabase& db) = 0;

    // How a boolean literal is written in SQL text handed to `execute`.
    virtual QString boolLiteral(bool v) const = 0;

protected:
    OpenMode m_openMode = OpenMode::Create;
};

std::unique_ptr<Engine> makeSqliteEngine();
std::unique_ptr<Engine> makePostgresEngine();

// A server database is named by a libpq URI (postgresql://user:password@host:port/db);
// anything else is a SQLite file.
bool isServerTarget(const QString& target);
std::unique_ptr<Engine> makeEngineFor(const QString& target);

// The program's data folder on this machine (~/.local/share/NexoFrame).
QString dataFolder();

} // namespace NexoFrame

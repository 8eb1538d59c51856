#pragma once
#include "DbError.h"
#include "Engine.h"
#include "HistoryLog.h"
#include "Keys.h"
#include "Session.h"
#include "Settings.h"
#include "Transactions.h"
#include "Recordset.h"
#include "Schema.h"
#include "SchemaUpgrade.h"
#include <QHash>
#include <QObject>
#include <functional>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <map>
#include <memory>

namespace NexoFrame {

// The shared connection: one open database with the services every panel and record uses.
class Connection : public QObject {
    Q_OBJECT
public:
    explicit Connection(std::unique_ptr<Engine> engine, QObject* parent = nullptr);
    ~Connection() override;

    // When a database gets the demo data: never, when this open creates its schema, or
    // whenever it has no users.
    enum class DemoData { None, IfCreated, IfEmpty };

    // Opens a database, a SQLite file or a server database named by a libpq URI
    // (postgresql://user:password@host:port/database), and makes its schema (with the demo
    // data, as asked) when it has none. An older layout is left as it is for its upgrade
    // after a login (schemaState()); a later program's is refused. Returns nullptr and a
    // Hungarian message in `error` on failure; nothing is written then.
    static std::unique_ptr<Connection> openDatabase(const QString& target, DemoData demo, QString* error);
    // Opens a database as it is, for a backup, a restore or a check: never made, nothing of
    // the schema or the demo data added. A missing file or server database, an empty one and
    // another program's are refused with a Hungarian message. Engine::OpenMode::ReadOnly
    // writes nothing at all, not even a file's journal mode.
    static std::unique_ptr<Connection> openExisting(const QString& target, Engine::OpenMode mode, QString* error);

    bool open(const QString& target, QString* error);
    void close();
    bool isOpen() const { return m_open; }
    // What the connection was opened with (a file, or a server URI with its password), for
    // a second link to the same database.
    QString target() const { return m_target; }
    QString engineName() const { return m_engine->name(); }
    // What the user should know once about how this database is kept (empty: nothing).
    QString notice() const { return m_engine->notice(); }

    // Makes an empty database whole, and the demo data as asked, as one step under the master
    // lock: a second process doing the same waits and then finds it done. A database that
    // already has tables is only read (schemaState()): one of an older layout waits for its
    // upgrade (SchemaUpgrade), one of a later program or that holds another program's tables
    // is refused untouched.
    bool ensureSchema(QString* error, DemoData demo = DemoData::None);
    // Where the database stands against the program's layout, as last read.
    const SchemaState& schemaState() const { return m_schemaState; }
    // Reads it again. Throws DbError.
    void inspectSchema();
    bool hasData();
    // Whether the last ensureSchema created the schema.
    bool createdSchema() const { return m_createdSchema; }

    // Tables by number (the user table is 18) or by name.
    const TableDef* tableDef(int number) const;
    const TableDef* tableDef(const QString& name) const;
    int tableNumber(const QString& name) const;

    // A fresh recordset of a table; the caller owns it.
    std::unique_ptr<Recordset> openRecordset(int table);
    // The same over some columns only, for walks that touch many rows.
    std::unique_ptr<Recordset> openRecordset(int table, const QStringList& columns);
    // The recordsets the records share per table: one to read and bookmark, one to write.
    Recordset& browseRecordset(int table);
    Recordset& editRecordset(int table);
    // Equal-seek on the browse recordset of a table.
    bool seek(int table, const QString& index, const QVariantList& keys);

    // The key service.
    Keys& keys() { return *m_keys; }

    // Writing the rights history.
    HistoryLog& history() { return *m_historyLog; }
    const HistoryLog& history() const { return *m_historyLog; }

    // Who works on it: the logged-in user and the system-edit flag.
    Session& session() { return m_session; }
    const Session& session() const { return m_session; }

    // The master lock and the transactions.
    Transactions& transactions() { return *m_transactions; }
    const Transactions& transactions() const { return *m_transactions; }

    // Drop cached state so that the next read sees other users' writes.
    void idle();
    quint64 generation() const { return m_generation; }
    void touch() { ++m_generation; }
    // Sort keys others left empty filled, and kept by this link's writes (after the layout
    // is made or upgraded).
    void keepSortKeys() { m_engine->keepSortKeys(m_db); }

    // True when the row may NOT be deleted (missing, or live rows still refer to it).
    bool deleteCheck(int table, const QVariant& key, QString* reason = nullptr);

    // The settings store.
    Settings& settings() { return *m_settings; }


    // True when no other row of `table` (other than `ownId`) has `value` in `compared`.
    bool isUnique(int table, const QString& keyField, const QString& comparedField,
                  const QVariant& value, const QVariant& ownId);

    // Whether a row of `table` holds `value` in `column`: when `except` names the key column,
    // a live row other than the one keyed `exceptKey` (what a unique name asks).
    struct Probe {
        int table;
        QString column;
        QVariant value;
        QString except;
        QVariant exceptKey;
    };
    // The answers of several probes from one statement: a record's checks cost one round trip
    // before the lock and one under it, however many rows they look for.
    QList<bool> present(const QList<Probe>& probes);


    QString databaseName() const;
    QString systemDatabaseName() const;
    // Folders of the database and of the system database, without a trailing separator.
    QString databaseFolder() const { return m_engine->folder(); }
    QString systemDatabaseFolder() const { return m_engine->folder(); }


    // Plain SQL: side effects on other modules' tables, and lists.
    bool execute(const QString& sql, const QVariantList& binds = {}, QString* error = nullptr);
    QList<QVariantList> select(const QString& sql, const QVariantList& binds = {});
    // A row of a usage log (the menu log, the report log): who used which item, now.
    // False with the reason; the caller decides whether that stops anything.
    bool writeUsageLog(int table, const QString& itemColumn, int userId, int itemId, QString* error = nullptr);
    // The rows one by one, for reads too long to hold (an export); the sink returns false to stop.
    void selectEach(const QString& sql, const QVariantList& binds, const std::function<bool(const QVariantList&)>& sink);
    QString boolLiteral(bool v) const { return m_engine->boolLiteral(v); }

    // Ids of the live rows below `id` in a parent_id tree, parents before children;
    // rows marked deleted hide their whole subtree.
    QList<int> liveDescendants(int table, int id);
    // The WITH clause whose `d` lists the live rows below the parent bound to it, in `table`
    // (quoted): the one walk of a tree.
    static QString descendantsCte(const QString& table);
    // Writes `value` into `column` of every row liveDescendants lists, with one statement.
    // Throws DbError when it fails.
    void setBelow(int table, int id, const QString& column, const QVariant& value);

    // Many rows at once in the engine's bulk way, where it has one (Engine::copyRows).
    bool copies() const { return m_engine->copies(); }
    bool copyRows(const QString& table, const QStringList& columns, const QList<QVariantList>& rows, QString* error);

    // For the recordsets: a cached prepared statement, and the engine's conversions.
    QSqlQuery& prepared(const QString& sql);
    const Engine& engine() const { return *m_engine; }
    QSqlDatabase& db() { return m_db; }

    // After a statement failed: whether it failed because the link to the server is gone.
    // Every transaction and lock went with the session. Retry: the link is back and no
    // transaction was open, so the statement may run once more. Lost: `message` says why not.
    enum class Recovery { None, Retry, Lost };
    Recovery recover(QString* message);
    // Prepared statements of an earlier link are gone; a recordset drops its own when this changes.
    quint64 epoch() const { return m_epoch; }
private:
    friend class Transactions;
    bool runSql(const QString& sql);
    bool transactionStep(const QString& sql);
    void createDemoData();
    // The key service: `count` keys in a row, none below `lowest`; the first of them.
    // Reconnects a link found lost; throws DbError when the server is still away.
    void ensureLive();
    void dropStatements();
    std::unique_ptr<Engine> m_engine;
    QSqlDatabase m_db;
    QString m_connectionName;
    QString m_target;
    bool m_open = false;
    static constexpr int kMaxStatements = 400;
    QHash<QString, QSqlQuery*> m_statements;
    std::map<int, std::unique_ptr<Recordset>> m_browse, m_edit;
    std::unique_ptr<Keys> m_keys;
    std::unique_ptr<Transactions> m_transactions;
    Session m_session{*this};
    std::unique_ptr<HistoryLog> m_historyLog;
    std::unique_ptr<Settings> m_settings;
    quint64 m_generation = 1;
    quint64 m_epoch = 1;
    bool m_lost = false;
    bool m_createdSchema = false;
    SchemaState m_schemaState;
};

} // namespace NexoFrame

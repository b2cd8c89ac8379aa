#pragma once

#include "store/pk.h"

#include <QList>
#include <QString>

class QSqlQuery;
struct KeySearch;

// The full-text indexes of the searched texts: FTS5 tables with the trigram tokenizer over the
// items' text (pk_fts) and the notes' text (note_fts), external-content tables (the text is not
// stored twice) without positions (detail=none: a third of the size; a key's trigrams are looked
// up together rather than as a phrase). Triggers note every write in a queue, which the app takes
// into the index in batches on its database worker (a write then costs the same whatever the
// size of the index); the queued rows are candidates of every search until then.
//
// A search still decides with its own condition (cont like '%key%', jm=0, del=0, ...): the index
// only proposes the rows that can match, those holding every three-character run of the key, so
// the rows and their order stay those of the plain scan. Keys without a run of three characters
// between the wildcards of LIKE ("%" and "_"), and tables whose index is still being filled, are
// searched by the scan.
namespace searchindex {

enum class Table { Items, Notes };

// Creates the index tables, their triggers and the fill state where missing. An older file whose
// table already has rows gets them marked as not yet indexed: fill() indexes them, and until it is
// done the searches of that table use the scan. Part of the schema transaction.
void createSchema(QSqlQuery& q);

// The FTS5 query that proposes the rows whose text can contain `word` (the search text of
// "cont like '%word%'"): every trigram of its runs of three or more characters between the
// wildcards, combined with AND. Empty when the word has no such run.
[[nodiscard]] QString matchText(const QString& word);
// The query the searches of the table ask for `word` when its index is complete and searches may
// use it (its rarest trigrams when some are rare, else all of matchText), empty otherwise.
[[nodiscard]] QString usableMatch(Table t, const QString& word);
// Whether fewer than `cap` rows hold every trigram of the match (so the index narrows a search
// enough to be worth it).
[[nodiscard]] bool fewCandidates(Table t, const QString& match, qint64 cap);
// The statement that lists the ids the index holds for the match bound to ":m".
[[nodiscard]] QString indexed(Table t);
// The statement that lists the candidate ids of a table for the match bound to ":m": those of the
// index and those of the rows written since they were indexed.
[[nodiscard]] QString candidates(Table t);
// The cap for searches that read every matching row (counts, the books list): an eighth of the
// table's ids (Tuning). More candidates than that make the scan the cheaper way.
[[nodiscard]] qint64 commonCap(Table t);

// A page of the items list found through the index: the items of collection cid older than
// fromId (0: newest) whose text holds search.word, not encrypted, with the tag condition of the
// search; at most 50, newest first; the same rows as the scan. First the plain scan runs, for
// about the work of reading the collection's scanFirst newest items (a common word fills the page
// there, at the scan's own cost); then the index is read newest first and stops when the page is
// full; should it propose far more rows than the collection holds in the same range of ids (or be
// incomplete), the rest is scanned.
// `error` is SQLite's message of a failure.
[[nodiscard]] QList<PK> itemPage(unsigned int cid, unsigned int fromId, const KeySearch& search,
                                 QString* error);

// Tuning, for the benchmarks and for tests that walk every way of itemPage on small libraries.
struct Tuning final {
    // About how many items of the collection the scan reads before the index is read.
    int scanFirst = 256;
    // Candidates read from the index in the first step; each further step reads 8 times more.
    int firstChunk = 512;
    // Searches that read every matching row use the index when it proposes fewer rows than the
    // table's ids divided by this; a book's notes when fewer than bookCap.
    qint64 commonDivisor = 8;
    qint64 bookCap = 256;
    // Whether searches may use the indexes at all (false: every search scans, as before).
    bool enabled = true;
};
Tuning& tuning();

// The fill of an older file's index, in steps of `batch` rows, each its own transaction.
struct Fill final {
    bool ok = true;    // false: a step failed (logged); the index stays unused
    bool done = false; // the table's index is complete
    qint64 left = 0;   // rows still to index (an estimate from the ids)
    qint64 total = 0;  // rows to index when the fill began
};
// Whether a table's index still has rows to take in.
[[nodiscard]] bool pending(Table t);
// Indexes the next `batch` rows of the table.
Fill fillStep(Table t, int batch);
// Whether the table's index is complete.
[[nodiscard]] bool ready(Table t);

// The rows written since they were indexed (inserted, changed or deleted; -1 on a failure).
// Searches read them as candidates until indexQueued() takes them in.
[[nodiscard]] qint64 queued(Table t);
// Takes up to `batch` of the written rows into the index, in one transaction. False on a failure
// (logged); the rows stay queued.
bool indexQueued(Table t, int batch);

// The rows a batch inserts (an import of thousands of notes), queued at once when it ends rather
// than by the trigger row by row. Made inside the batch's transaction: it takes the insert
// trigger away until finish() queues the new rows and puts it back, all in that transaction (a
// failure dooms it, so that no file keeps the trigger away).
class QueuedBatch final {
public:
    explicit QueuedBatch(Table t);
    ~QueuedBatch();
    QueuedBatch(const QueuedBatch&) = delete;
    QueuedBatch& operator=(const QueuedBatch&) = delete;
    // A row the batch inserted with an id of its own choosing.
    void inserted(qint64 id);
    void finish();

private:
    Table table_;
    bool active_ = false;
    qint64 before_ = 0;     // the highest id before the batch
    QList<qint64> earlier_; // inserted ids at or below it
};

} // namespace searchindex

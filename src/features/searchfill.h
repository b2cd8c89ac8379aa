#pragma once

// Fills the text indexes of an older file (one opened before they existed) on the database
// worker, a batch of rows at a time; each batch is a closure of its own, so that what the window
// asks meanwhile is answered between them. Progress goes to the window's status area at most
// twice a second, and a last line when the indexes are complete. Until then the searches of the
// table scan its texts, as before. Does nothing when the indexes are complete.
void fillSearchIndexes(int batch = 500);

// Takes the rows written since they were indexed (picks, edits, imports, the tool's writes) into
// the indexes on the database worker: every `everyMs`, `batch` rows per closure, when no other
// program holds a lock on the file.
// Searches read the rows still queued as candidates, so their results never wait for it.
void keepSearchIndexes(int everyMs = 2000, int batch = 500);

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>About</name>
    <message>
        <source>Data Path</source>
        <translation>Data folder</translation>
    </message>
    <message>
        <source>Editor</source>
        <translation>Editor</translation>
    </message>
    <message>
        <source>Wallpaper Minutes</source>
        <translation>Wallpaper minutes</translation>
    </message>
    <message>
        <source>Pick Hotkey</source>
        <translation>Pick hotkey</translation>
    </message>
    <message>
        <source>Keep running in the tray when the window is closed</source>
        <translation>Keep running in the tray when the window is closed</translation>
    </message>
    <message>
        <source>Start at login</source>
        <translation>Start at login</translation>
    </message>
    <message>
        <source>Default text editor</source>
        <translation>Default text editor</translation>
    </message>
    <message>
        <source>The new data folder is used from the next start. Until then, and afterwards, the current data stays in %1.</source>
        <translation type="vanished">The new data folder is used from the next start. Until then, and afterwards, the current data stays in %1.</translation>
    </message>
    <message>
        <source>Choose the program that edits items</source>
        <translation>Choose the program that edits items</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>The new data folder is used from the next start. The current data stays in %1 and is not moved.</source>
        <translation>The new data folder is used from the next start. The current data stays in %1 and is not moved.</translation>
    </message>
    <message>
        <source>Wayland: the pick hotkey works only while Vesperly has the focus. To pick from anywhere, add a desktop shortcut that runs the command &quot;vesperly-cli pick&quot; (GNOME: Settings → Keyboard → Custom Shortcuts; KDE: System Settings → Shortcuts).</source>
        <translation>Wayland: the pick hotkey works only while Vesperly has the focus. To pick from anywhere, add a desktop shortcut that runs the command &quot;vesperly-cli pick&quot; (GNOME: Settings → Keyboard → Custom Shortcuts; KDE: System Settings → Shortcuts).</translation>
    </message>
    <message>
        <source>Vesperly is free software under the GNU General Public License, version 3 or later.</source>
        <translation>Vesperly is free software under the GNU General Public License, version 3 or later.</translation>
    </message>
    <message>
        <source>Wayland: the desktop picks from anywhere with %1; change the keys in the desktop&apos;s own shortcut settings.</source>
        <translation>Wayland: the desktop picks from anywhere with %1; change the keys in the desktop&apos;s own shortcut settings.</translation>
    </message>
    <message>
        <source>Wallpaper: set through %1; choose a folder with its menu&apos;s &quot;As Wallpaper Folder&quot;.</source>
        <translation>Wallpaper: set through %1; choose a folder with its menu&apos;s &quot;As Wallpaper Folder&quot;.</translation>
    </message>
    <message>
        <source>Wallpaper: this desktop takes no wallpaper from Vesperly (under a bare window manager, install feh or nitrogen).</source>
        <translation>Wallpaper: this desktop takes no wallpaper from Vesperly (under a bare window manager, install feh or nitrogen).</translation>
    </message>
    <message>
        <source>Merge resized Kindle highlights</source>
        <translation>Merge resized Kindle highlights</translation>
    </message>
    <message>
        <source>System</source>
        <translation>System</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>The new language is used from the next start of Vesperly.</source>
        <translation>The new language is used from the next start of Vesperly.</translation>
    </message>
    <message>
        <source>Keep the clipboard after a pick</source>
        <translation>Keep the clipboard after a pick</translation>
    </message>
    <message>
        <source>never</source>
        <translation>never</translation>
    </message>
    <message>
        <source>Off. Choose a folder that Syncthing, Nextcloud, Dropbox or a network share keeps the same on your computers; Vesperly keeps its own files there, never the database.</source>
        <translation>Off. Choose a folder that Syncthing, Nextcloud, Dropbox or a network share keeps the same on your computers; Vesperly keeps its own files there, never the database.</translation>
    </message>
    <message>
        <source>This computer: %1</source>
        <translation>This computer: %1</translation>
    </message>
    <message>
        <source>Last sync: %1</source>
        <translation>Last sync: %1</translation>
    </message>
    <message>
        <source>Changes waiting to be written: %1</source>
        <translation>Changes waiting to be written: %1</translation>
    </message>
    <message>
        <source>No other computer has written to the folder yet.</source>
        <translation>No other computer has written to the folder yet.</translation>
    </message>
    <message>
        <source>Other computer %1, seen %2</source>
        <translation>Other computer %1, seen %2</translation>
    </message>
    <message>
        <source>Sync Folder</source>
        <translation>Sync Folder</translation>
    </message>
    <message>
        <source>Choose a folder…</source>
        <translation>Choose a folder…</translation>
    </message>
    <message>
        <source>Sync Now</source>
        <translation>Sync Now</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
</context>
<context>
    <name>App</name>
    <message>
        <source>Start at login could not be changed: %1</source>
        <translation>Start at login could not be changed: %1</translation>
    </message>
    <message>
        <source>%1 cannot be used as the pick hotkey; %2 still picks</source>
        <translation>%1 cannot be used as the pick hotkey; %2 still picks</translation>
    </message>
    <message>
        <source>The desktop refused the wallpaper: %1</source>
        <translation>The desktop refused the wallpaper: %1</translation>
    </message>
    <message>
        <source>Pick the clipboard into Vesperly</source>
        <translation>Pick the clipboard into Vesperly</translation>
    </message>
    <message>
        <source>Change the wallpaper</source>
        <translation>Change the wallpaper</translation>
    </message>
    <message>
        <source>The desktop did not bind the pick shortcut (%1); the pick hotkey works only while Vesperly has the focus.</source>
        <translation>The desktop did not bind the pick shortcut (%1); the pick hotkey works only while Vesperly has the focus.</translation>
    </message>
    <message>
        <source>Nothing was exported: %1</source>
        <translation>Nothing was exported: %1</translation>
    </message>
    <message>
        <source>Exported %1; encrypted items left out: %2</source>
        <translation>Exported %1; encrypted items left out: %2</translation>
    </message>
    <message>
        <source>The clipboard holds neither text nor a picture: nothing was picked.</source>
        <translation>The clipboard holds neither text nor a picture: nothing was picked.</translation>
    </message>
    <message>
        <source>The setting was not saved: %1</source>
        <translation>The setting was not saved: %1</translation>
    </message>
    <message>
        <source>The wallpaper was not changed: %1</source>
        <translation>The wallpaper was not changed: %1</translation>
    </message>
    <message>
        <source>The wallpaper changed, but which one it is was not saved: %1</source>
        <translation>The wallpaper changed, but which one it is was not saved: %1</translation>
    </message>
    <message>
        <source>A folder name cannot hold a line break.</source>
        <translation>A folder name cannot hold a line break.</translation>
    </message>
</context>
<context>
    <name>Book</name>
    <message>
        <source>Add Book</source>
        <translation>New book</translation>
    </message>
    <message>
        <source>Can not delete, it not empty.</source>
        <translation>This book is not empty; delete its notes first.</translation>
    </message>
    <message>
        <source>Copy content</source>
        <translation>Copy text</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Exists Already</source>
        <translation>That name is taken already.</translation>
    </message>
    <message>
        <source>Generate HTML</source>
        <translation>Export as HTML</translation>
    </message>
    <message>
        <source>Generate PDF</source>
        <translation>Export as PDF</translation>
    </message>
    <message>
        <source>Generate VY</source>
        <translation>Export as .vy file</translation>
    </message>
    <message>
        <source>Out Edit</source>
        <translation>Edit in external editor</translation>
    </message>
    <message>
        <source>Picture Model</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>Search...</source>
        <translation>Search…</translation>
    </message>
    <message>
        <source>No books yet. Connect your Kindle and import its &quot;My Clippings.txt&quot; with the import button on the left.</source>
        <translation>No books yet. Connect your Kindle and import its &quot;My Clippings.txt&quot; with the import button on the left.</translation>
    </message>
    <message>
        <source>No notes match</source>
        <translation>No notes match</translation>
    </message>
    <message>
        <source>This book has no notes yet. Press + to write one.</source>
        <translation>This book has no notes yet. Press + to write one.</translation>
    </message>
    <message>
        <source>This book has no notes yet.</source>
        <translation>This book has no notes yet.</translation>
    </message>
    <message>
        <source>On the highlight: %1</source>
        <translation>On the highlight: %1</translation>
    </message>
    <message>
        <source>Export as Markdown</source>
        <translation>Export as Markdown</translation>
    </message>
    <message>
        <source>Export as CSV</source>
        <translation>Export as CSV</translation>
    </message>
    <message>
        <source>Export as Anki</source>
        <translation>Export as Anki</translation>
    </message>
    <message>
        <source>Export as JSON</source>
        <translation>Export as JSON</translation>
    </message>
    <message>
        <source>Export all books…</source>
        <translation>Export all books…</translation>
    </message>
    <message>
        <source>Markdown</source>
        <translation>Markdown</translation>
    </message>
    <message>
        <source>CSV</source>
        <translation>CSV</translation>
    </message>
    <message>
        <source>Anki</source>
        <translation>Anki</translation>
    </message>
    <message>
        <source>JSON</source>
        <translation>JSON</translation>
    </message>
    <message>
        <source>Sorted by location in the book; click to sort by time</source>
        <translation>Sorted by location in the book; click to sort by time</translation>
    </message>
    <message>
        <source>Sorted by time, newest first; click to sort by location</source>
        <translation>Sorted by time, newest first; click to sort by location</translation>
    </message>
    <message>
        <source>Full notes; click for a compact list</source>
        <translation>Full notes; click for a compact list</translation>
    </message>
    <message>
        <source>Compact list; click for full notes</source>
        <translation>Compact list; click for full notes</translation>
    </message>
    <message>
        <source>Tags (Ctrl+T)</source>
        <translation>Tags (Ctrl+T)</translation>
    </message>
    <message>
        <source>New note (Ctrl+N)</source>
        <translation>New note (Ctrl+N)</translation>
    </message>
    <message>
        <source>Delete this note?</source>
        <translation>Delete this note?</translation>
    </message>
</context>
<context>
    <name>BookEditPopup</name>
    <message>
        <source>Author Name</source>
        <translation>Author</translation>
    </message>
    <message>
        <source>Book Name</source>
        <translation>Book title</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Enter the book&apos;s name.</source>
        <translation>Enter the book&apos;s name.</translation>
    </message>
    <message>
        <source>Enter the author&apos;s name.</source>
        <translation>Enter the author&apos;s name.</translation>
    </message>
    <message>
        <source>Enter the date as year/month/day, such as 2024/05/31.</source>
        <translation>Enter the date as year/month/day, such as 2024/05/31.</translation>
    </message>
    <message>
        <source>Date (year/month/day)</source>
        <translation>Date (year/month/day)</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>Collect</name>
    <message>
        <source>Can not delete the default folder.</source>
        <translation>The default folder cannot be deleted.</translation>
    </message>
    <message>
        <source>Can not delete, it not empty.</source>
        <translation>This folder is not empty; move or delete its items first.</translation>
    </message>
    <message>
        <source>Can not delete! found</source>
        <translation>Cannot delete it: it is</translation>
    </message>
    <message>
        <source>referenced.</source>
        <translation>times referenced by other items.</translation>
    </message>
    <message>
        <source>Cancel Wallpaper Folder</source>
        <translation>Stop using as wallpaper folder</translation>
    </message>
    <message>
        <source>As Wallpaper Folder</source>
        <translation>Use as wallpaper folder</translation>
    </message>
    <message>
        <source>Search...</source>
        <translation>Search…</translation>
    </message>
    <message>
        <source>Add Folder</source>
        <translation>New folder</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Generate PDF</source>
        <translation>Export as PDF</translation>
    </message>
    <message>
        <source>Generate HTML</source>
        <translation>Export as HTML</translation>
    </message>
    <message>
        <source>Export Single VY</source>
        <translation>Export as .vy file</translation>
    </message>
    <message>
        <source>Export Batch VY</source>
        <translation>Export all as .vy files</translation>
    </message>
    <message>
        <source>Out Edit</source>
        <translation>Edit in external editor</translation>
    </message>
    <message>
        <source>Copy main image</source>
        <translation>Copy picture</translation>
    </message>
    <message>
        <source>Copy main image link</source>
        <translation>Copy picture link</translation>
    </message>
    <message>
        <source>Copy content</source>
        <translation>Copy text</translation>
    </message>
    <message>
        <source>Export PDF</source>
        <translation>Export as PDF</translation>
    </message>
    <message>
        <source>Export HTML</source>
        <translation>Export as HTML</translation>
    </message>
    <message>
        <source>Export VY</source>
        <translation>Export as .vy file</translation>
    </message>
    <message>
        <source>Name is empty</source>
        <translation>Name is empty</translation>
    </message>
    <message>
        <source>too long</source>
        <translation>The name is too long.</translation>
    </message>
    <message>
        <source>Exists Already</source>
        <translation>That name is taken already.</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Picture Model</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>Can not edit encrypted content.</source>
        <translation>An encrypted item cannot be edited; decrypt it first.</translation>
    </message>
    <message>
        <source>Failure.Not found the doc!</source>
        <translation>The item was not found; it may have been deleted.</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>decrypting...</source>
        <translation>Decrypting…</translation>
    </message>
    <message>
        <source>encrypting...</source>
        <translation>Encrypting…</translation>
    </message>
    <message>
        <source>Encrypt | Decrypt</source>
        <translation>Encrypt or decrypt…</translation>
    </message>
    <message>
        <source>No items match</source>
        <translation>No items match</translation>
    </message>
    <message>
        <source>This folder is empty. Copy text or an image and press %1 to pick it, drop a file here, or press + to write one.</source>
        <translation>This folder is empty. Copy text or an image and press %1 to pick it, drop a file here, or press + to write one.</translation>
    </message>
    <message>
        <source>New folder</source>
        <translation>New folder</translation>
    </message>
    <message>
        <source>Rename folder</source>
        <translation>Rename folder</translation>
    </message>
    <message>
        <source>Answer yes or no first.</source>
        <translation>Answer yes or no first.</translation>
    </message>
    <message>
        <source>The item changed; encrypt it again.</source>
        <translation>The item changed; encrypt it again.</translation>
    </message>
    <message>
        <source>Export as Markdown</source>
        <translation>Export as Markdown</translation>
    </message>
    <message>
        <source>An encryption or decryption waiting for yes or no was dropped; the item is stored as before.</source>
        <translation>An encryption or decryption waiting for yes or no was dropped; the item is stored as before.</translation>
    </message>
    <message>
        <source>This item has no picture: nothing was copied.</source>
        <translation>This item has no picture: nothing was copied.</translation>
    </message>
    <message>
        <source>Decrypted. Store it decrypted? Answer yes or no on the item.</source>
        <translation>Decrypted. Store it decrypted? Answer yes or no on the item.</translation>
    </message>
    <message>
        <source>Encrypted. Store it encrypted? Answer yes or no on the item.</source>
        <translation>Encrypted. Store it encrypted? Answer yes or no on the item.</translation>
    </message>
    <message>
        <source>Drag to change the width of the folders</source>
        <translation>Drag to change the width of the folders</translation>
    </message>
    <message>
        <source>Tags (Ctrl+T)</source>
        <translation>Tags (Ctrl+T)</translation>
    </message>
    <message>
        <source>New item (Ctrl+N)</source>
        <translation>New item (Ctrl+N)</translation>
    </message>
    <message>
        <source>Move up</source>
        <translation>Move up</translation>
    </message>
    <message>
        <source>Move down</source>
        <translation>Move down</translation>
    </message>
    <message>
        <source>Move to</source>
        <translation>Move to</translation>
    </message>
    <message>
        <source>Delete this item?</source>
        <translation>Delete this item?</translation>
    </message>
    <message>
        <source>Nothing was changed: the item is stored as before.</source>
        <translation>Nothing was changed: the item is stored as before.</translation>
    </message>
</context>
<context>
    <name>ComponentCol</name>
    <message>
        <source>Sorting...</source>
        <translation>Marked: stroke over the folder to put it there</translation>
    </message>
</context>
<context>
    <name>ComponentPK</name>
    <message>
        <source>no</source>
        <translation>no</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>Store it encrypted?</source>
        <translation>Store it encrypted?</translation>
    </message>
    <message>
        <source>Store it decrypted?</source>
        <translation>Store it decrypted?</translation>
    </message>
</context>
<context>
    <name>Detail</name>
    <message>
        <source>Edit</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Out Edit</source>
        <translation>Edit in external editor</translation>
    </message>
    <message>
        <source>Picture Model</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>created </source>
        <translation>created</translation>
    </message>
    <message>
        <source>up </source>
        <translation>updated</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Find</translation>
    </message>
</context>
<context>
    <name>EnsurePopup</name>
    <message>
        <source>Ensure delete?</source>
        <translation>Delete this item?</translation>
    </message>
    <message>
        <source>Ensure</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>Finder</name>
    <message>
        <source>Find (Return: next, Shift+Return: previous)</source>
        <translation>Find (Return: next, Shift+Return: previous)</translation>
    </message>
    <message>
        <source>No further match</source>
        <translation>No further match</translation>
    </message>
    <message>
        <source>No match</source>
        <translation>No match</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Find</translation>
    </message>
</context>
<context>
    <name>ImgViewer</name>
    <message>
        <source>Out Edit</source>
        <translation>Edit in external editor</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>As Wallpaper</source>
        <translation>Set as wallpaper</translation>
    </message>
    <message>
        <source>Copy Link</source>
        <translation>Copy link</translation>
    </message>
    <message>
        <source>Picture</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>Previous picture (K)</source>
        <translation type="vanished">Previous picture (K)</translation>
    </message>
    <message>
        <source>Next picture (J)</source>
        <translation type="vanished">Next picture (J)</translation>
    </message>
    <message>
        <source>Smaller (−)</source>
        <translation>Smaller (−)</translation>
    </message>
    <message>
        <source>Original size (0)</source>
        <translation>Original size (0)</translation>
    </message>
    <message>
        <source>Larger (+)</source>
        <translation>Larger (+)</translation>
    </message>
    <message>
        <source>Copy link</source>
        <translation>Copy link</translation>
    </message>
    <message>
        <source>Copy the picture&apos;s link (Ctrl+Alt+C)</source>
        <translation>Copy the picture&apos;s link (Ctrl+Alt+C)</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Open in the picture viewer of the desktop (Enter)</source>
        <translation>Open in the picture viewer of the desktop (Enter)</translation>
    </message>
    <message>
        <source>Close (Esc)</source>
        <translation>Close (Esc)</translation>
    </message>
    <message>
        <source>Previous picture (← or K)</source>
        <translation>Previous picture (← or K)</translation>
    </message>
    <message>
        <source>Next picture (→ or J)</source>
        <translation>Next picture (→ or J)</translation>
    </message>
    <message>
        <source>%1%</source>
        <translation>%1%</translation>
    </message>
    <message>
        <source>Fit</source>
        <translation>Fit</translation>
    </message>
    <message>
        <source>Fit into the window (F)</source>
        <translation>Fit into the window (F)</translation>
    </message>
    <message>
        <source>Set as the desktop wallpaper (Ctrl+Enter)</source>
        <translation>Set as the desktop wallpaper (Ctrl+Enter)</translation>
    </message>
</context>
<context>
    <name>ImportDialog</name>
    <message>
        <source>Import</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>Import Kindle clippings, pictures or .vy files</source>
        <translation>Import Kindle clippings, pictures or .vy files</translation>
    </message>
    <message>
        <source>Everything Vesperly imports (*.txt *.vy *.png *.jpg *.jpeg *.bmp)</source>
        <translation>Everything Vesperly imports (*.txt *.vy *.png *.jpg *.jpeg *.bmp)</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>Imported</source>
        <translation>Imported</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>generated success.</source>
        <translation>Exported</translation>
    </message>
    <message>
        <source>generated failure.</source>
        <translation>Export failed</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Importing %1 of %2…</source>
        <translation>Importing %1 of %2…</translation>
    </message>
    <message>
        <source>Import finished</source>
        <translation>Import finished</translation>
    </message>
    <message>
        <source>Added 1 item</source>
        <translation>Added 1 item</translation>
    </message>
    <message>
        <source>Added %1 items</source>
        <translation>Added %1 items</translation>
    </message>
    <message>
        <source>Exported %1</source>
        <translation>Exported %1</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Open folder</translation>
    </message>
    <message>
        <source>The export failed: no file was written. The log says why.</source>
        <translation>The export failed: no file was written. The log says why.</translation>
    </message>
    <message>
        <source>Importing Kindle clippings from %1…</source>
        <translation>Importing Kindle clippings from %1…</translation>
    </message>
    <message>
        <source>Cannot read %1: it is not a Vesperly exchange file, or it is damaged.</source>
        <translation>Cannot read %1: it is not a Vesperly exchange file, or it is damaged.</translation>
    </message>
    <message>
        <source>Synced</source>
        <translation>Synced</translation>
    </message>
    <message>
        <source>1 change from another computer</source>
        <translation>1 change from another computer</translation>
    </message>
    <message>
        <source>%1 changes from other computers</source>
        <translation>%1 changes from other computers</translation>
    </message>
</context>
<context>
    <name>MoreBtn</name>
    <message>
        <source>More ...</source>
        <translation>More ...</translation>
    </message>
</context>
<context>
    <name>MyEditorPopup</name>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Write here. Ctrl+F finds, Tab indents the selected lines.</source>
        <translation>Write here. Ctrl+F finds, Tab indents the selected lines.</translation>
    </message>
    <message>
        <source>Saved every 5 seconds. Ctrl+S saves, Ctrl+W saves and closes.</source>
        <translation>Saved every 5 seconds. Ctrl+S saves, Ctrl+W saves and closes.</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>Location</translation>
    </message>
    <message>
        <source>Location in the book (such as 120 or 120-125)</source>
        <translation>Location in the book (such as 120 or 120-125)</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Highlight</source>
        <translation>Highlight</translation>
    </message>
    <message>
        <source>A note you typed; click to make it a highlight</source>
        <translation>A note you typed; click to make it a highlight</translation>
    </message>
    <message>
        <source>A highlight from the book; click to make it a note you typed</source>
        <translation>A highlight from the book; click to make it a note you typed</translation>
    </message>
</context>
<context>
    <name>MyFieldPopup</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>Navigation</name>
    <message>
        <source>Collections (Tab)</source>
        <translation>Collections (Tab)</translation>
    </message>
    <message>
        <source>Books and notes (Tab)</source>
        <translation>Books and notes (Tab)</translation>
    </message>
    <message>
        <source>Import Kindle clippings, pictures or .vy files…</source>
        <translation>Import Kindle clippings, pictures or .vy files…</translation>
    </message>
    <message>
        <source>Last import: %1</source>
        <translation>Last import: %1</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>The image of this item cannot be read.</source>
        <translation>The image of this item cannot be read.</translation>
    </message>
    <message>
        <source>The encrypted image cannot be written.</source>
        <translation>The encrypted image cannot be written.</translation>
    </message>
    <message>
        <source>Wrong password.</source>
        <translation type="vanished">Wrong password.</translation>
    </message>
    <message>
        <source>The decrypted image cannot be written.</source>
        <translation>The decrypted image cannot be written.</translation>
    </message>
    <message>
        <source>No such item.</source>
        <translation>No such item.</translation>
    </message>
    <message>
        <source>Nothing to confirm: encrypt or decrypt the item again.</source>
        <translation>Nothing to confirm: encrypt or decrypt the item again.</translation>
    </message>
    <message>
        <source>Cannot write %1</source>
        <translation>Cannot write %1</translation>
    </message>
    <message>
        <source>Encrypted items are not changed from the editor</source>
        <translation>Encrypted items are not changed from the editor</translation>
    </message>
    <message>
        <source>This exchange file cannot be imported.</source>
        <translation>This exchange file cannot be imported.</translation>
    </message>
    <message>
        <source>This is no readable exchange file.</source>
        <translation type="vanished">This is no readable exchange file.</translation>
    </message>
    <message>
        <source>Failure.Not found the doc!</source>
        <translation>The item was not found; it may have been deleted.</translation>
    </message>
    <message>
        <source>Text</source>
        <translation type="vanished">Text</translation>
    </message>
    <message>
        <source>%1 %2x%3 not saved: %4</source>
        <translation type="vanished">%1 %2x%3 not saved: %4</translation>
    </message>
    <message>
        <source>IMAGE</source>
        <translation type="vanished">IMAGE</translation>
    </message>
    <message>
        <source>the item could not be stored</source>
        <translation type="vanished">the item could not be stored</translation>
    </message>
    <message>
        <source>nothing to pick</source>
        <translation type="vanished">nothing to pick</translation>
    </message>
    <message>
        <source>Pick Success</source>
        <translation>Saved to Vesperly</translation>
    </message>
    <message>
        <source>Pick Failure</source>
        <translation>Nothing was picked</translation>
    </message>
    <message>
        <source>%1 is not a readable image</source>
        <translation>%1 is not a readable image</translation>
    </message>
    <message>
        <source>Cannot start %1</source>
        <translation>Cannot start %1</translation>
    </message>
    <message>
        <source>Cannot start a terminal</source>
        <translation>Cannot start a terminal</translation>
    </message>
    <message>
        <source>No new notes</source>
        <translation>No new notes</translation>
    </message>
    <message>
        <source>Imported 1 new note</source>
        <translation>Imported 1 new note</translation>
    </message>
    <message>
        <source>Imported %1 new notes</source>
        <translation>Imported %1 new notes</translation>
    </message>
    <message>
        <source>from 1 book</source>
        <translation>from 1 book</translation>
    </message>
    <message>
        <source>from %1 books</source>
        <translation>from %1 books</translation>
    </message>
    <message>
        <source>%1 known</source>
        <translation>%1 known</translation>
    </message>
    <message>
        <source>1 bookmark</source>
        <translation>1 bookmark</translation>
    </message>
    <message>
        <source>%1 bookmarks</source>
        <translation>%1 bookmarks</translation>
    </message>
    <message>
        <source>1 empty highlight</source>
        <translation>1 empty highlight</translation>
    </message>
    <message>
        <source>%1 empty highlights</source>
        <translation>%1 empty highlights</translation>
    </message>
    <message>
        <source>1 clipping-limit notice</source>
        <translation>1 clipping-limit notice</translation>
    </message>
    <message>
        <source>%1 clipping-limit notices</source>
        <translation>%1 clipping-limit notices</translation>
    </message>
    <message>
        <source>%1 unreadable</source>
        <translation>%1 unreadable</translation>
    </message>
    <message>
        <source>%1 not stored (no free second)</source>
        <translation>%1 not stored (no free second)</translation>
    </message>
    <message>
        <source>Cannot read %1</source>
        <translation>Cannot read %1</translation>
    </message>
    <message>
        <source>No Kindle clippings found in %1</source>
        <translation>No Kindle clippings found in %1</translation>
    </message>
    <message>
        <source>No clipping in %1 could be read; the first header is &quot;%2&quot;</source>
        <translation>No clipping in %1 could be read; the first header is &quot;%2&quot;</translation>
    </message>
    <message>
        <source>The notes could not be stored; nothing was imported</source>
        <translation>The notes could not be stored; nothing was imported</translation>
    </message>
    <message>
        <source>Text, 1 character</source>
        <translation>Text, 1 character</translation>
    </message>
    <message>
        <source>Text, %1 characters</source>
        <translation>Text, %1 characters</translation>
    </message>
    <message>
        <source>Image, %1 × %2, not saved: %3</source>
        <translation>Image, %1 × %2, not saved: %3</translation>
    </message>
    <message>
        <source>Image, %1 × %2</source>
        <translation>Image, %1 × %2</translation>
    </message>
    <message>
        <source>Wrong password, or the item is damaged.</source>
        <translation>Wrong password, or the item is damaged.</translation>
    </message>
    <message>
        <source>The item cannot be encrypted.</source>
        <translation>The item cannot be encrypted.</translation>
    </message>
    <message>
        <source>1 resized highlight merged</source>
        <translation>1 resized highlight merged</translation>
    </message>
    <message>
        <source>%1 resized highlights merged</source>
        <translation>%1 resized highlights merged</translation>
    </message>
    <message>
        <source>The file is too large to be a clippings file.</source>
        <translation>The file is too large to be a clippings file.</translation>
    </message>
    <message>
        <source>The database %1 cannot be opened: %2. Nothing was changed in it.</source>
        <translation>The database %1 cannot be opened: %2. Nothing was changed in it.</translation>
    </message>
    <message>
        <source>it is not open</source>
        <translation>it is not open</translation>
    </message>
    <message>
        <source>The database %1 is locked by another program; waiting for it</source>
        <translation>The database %1 is locked by another program; waiting for it</translation>
    </message>
    <message>
        <source>The collection was not deleted: %1</source>
        <translation>The collection was not deleted: %1</translation>
    </message>
    <message>
        <source>Not saved: %1</source>
        <translation>Not saved: %1</translation>
    </message>
    <message>
        <source>The edit of %1 is not stored yet: %2</source>
        <translation>The edit of %1 is not stored yet: %2</translation>
    </message>
    <message>
        <source>Nothing was stored: the database cannot be read (%1)</source>
        <translation>Nothing was stored: the database cannot be read (%1)</translation>
    </message>
    <message>
        <source>Nothing was stored: there is no collection</source>
        <translation>Nothing was stored: there is no collection</translation>
    </message>
    <message>
        <source>the item could not be stored (%1)</source>
        <translation type="vanished">the item could not be stored (%1)</translation>
    </message>
    <message>
        <source>The search index could not be built: searches read every text</source>
        <translation>The search index could not be built: searches read every text</translation>
    </message>
    <message>
        <source>Building the search index: %1%</source>
        <translation>Building the search index: %1%</translation>
    </message>
    <message>
        <source>Search index ready</source>
        <translation>Search index ready</translation>
    </message>
    <message>
        <source>1 note</source>
        <translation>1 note</translation>
    </message>
    <message>
        <source>%1 notes</source>
        <translation>%1 notes</translation>
    </message>
    <message>
        <source>%1 is a file, not a folder</source>
        <translation>%1 is a file, not a folder</translation>
    </message>
    <message>
        <source>cannot create the folder %1</source>
        <translation>cannot create the folder %1</translation>
    </message>
    <message>
        <source>cannot write into %1</source>
        <translation>cannot write into %1</translation>
    </message>
    <message>
        <source>%1 is not an export and stays as it is</source>
        <translation>%1 is not an export and stays as it is</translation>
    </message>
    <message>
        <source>cannot replace %1</source>
        <translation>cannot replace %1</translation>
    </message>
    <message>
        <source>cannot write %1</source>
        <translation>cannot write %1</translation>
    </message>
    <message>
        <source>%1, line %2: %3</source>
        <translation>%1, line %2: %3</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>no book %1</source>
        <translation>no book %1</translation>
    </message>
    <message>
        <source>no item %1</source>
        <translation>no item %1</translation>
    </message>
    <message>
        <source>item %1 is encrypted: encrypted items are not exported</source>
        <translation>item %1 is encrypted: encrypted items are not exported</translation>
    </message>
    <message>
        <source>no collection %1</source>
        <translation>no collection %1</translation>
    </message>
    <message>
        <source>CSV, Anki and JSON exports are of books</source>
        <translation>CSV, Anki and JSON exports are of books</translation>
    </message>
    <message>
        <source>there are no books to export</source>
        <translation>there are no books to export</translation>
    </message>
    <message>
        <source>The exchange file could not be imported; nothing of it was stored.</source>
        <translation>The exchange file could not be imported; nothing of it was stored.</translation>
    </message>
    <message>
        <source>No text editor was found. Choose the program that edits items under Settings → Editor.</source>
        <translation>No text editor was found. Choose the program that edits items under Settings → Editor.</translation>
    </message>
    <message>
        <source>The item is not encrypted: encrypt it first.</source>
        <translation>The item is not encrypted: encrypt it first.</translation>
    </message>
    <message>
        <source>The item is stored with the current cipher: give its password to write the old one.</source>
        <translation>The item is stored with the current cipher: give its password to write the old one.</translation>
    </message>
    <message>
        <source>The exchange file cannot be written.</source>
        <translation>The exchange file cannot be written.</translation>
    </message>
    <message>
        <source>The item was not moved: %1</source>
        <translation>The item was not moved: %1</translation>
    </message>
    <message>
        <source>The item was not deleted: %1</source>
        <translation>The item was not deleted: %1</translation>
    </message>
    <message>
        <source>The item could not be stored (%1).</source>
        <translation>The item could not be stored (%1).</translation>
    </message>
    <message>
        <source>The clipboard holds nothing to pick.</source>
        <translation>The clipboard holds nothing to pick.</translation>
    </message>
    <message>
        <source>This file is not a readable exchange file.</source>
        <translation>This file is not a readable exchange file.</translation>
    </message>
    <message>
        <source>This book no longer exists.</source>
        <translation>This book no longer exists.</translation>
    </message>
    <message>
        <source>This note no longer exists.</source>
        <translation>This note no longer exists.</translation>
    </message>
    <message>
        <source>The book was not deleted: %1</source>
        <translation>The book was not deleted: %1</translation>
    </message>
    <message>
        <source>The note was not deleted: %1</source>
        <translation>The note was not deleted: %1</translation>
    </message>
    <message>
        <source>The collections were not reordered: %1</source>
        <translation>The collections were not reordered: %1</translation>
    </message>
    <message>
        <source>The tag was not deleted: %1</source>
        <translation>The tag was not deleted: %1</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>Cannot read %1: %2</translation>
    </message>
    <message>
        <source>The database could not be written: %1</source>
        <translation>The database could not be written: %1</translation>
    </message>
    <message>
        <source>Changes of %1 could not be applied: %2</source>
        <translation>Changes of %1 could not be applied: %2</translation>
    </message>
    <message>
        <source>Conflicts</source>
        <translation>Conflicts</translation>
    </message>
    <message>
        <source>%1 does not hold a device id</source>
        <translation>%1 does not hold a device id</translation>
    </message>
    <message>
        <source>The sync folder %1 is the data folder or inside it</source>
        <translation>The sync folder %1 is the data folder or inside it</translation>
    </message>
    <message>
        <source>The sync folder %1 contains the data folder</source>
        <translation>The sync folder %1 contains the data folder</translation>
    </message>
    <message>
        <source>The sync folder %1 cannot be made</source>
        <translation>The sync folder %1 cannot be made</translation>
    </message>
    <message>
        <source>The sync folder %1 is not writable</source>
        <translation>The sync folder %1 is not writable</translation>
    </message>
    <message>
        <source>Sync is off: no sync folder is set</source>
        <translation>Sync is off: no sync folder is set</translation>
    </message>
    <message>
        <source>The database is not open</source>
        <translation>The database is not open</translation>
    </message>
    <message>
        <source>Synced: %1 changes written, %2 applied</source>
        <translation>Synced: %1 changes written, %2 applied</translation>
    </message>
    <message>
        <source>Sync failed: %1</source>
        <translation>Sync failed: %1</translation>
    </message>
    <message>
        <source>The books could not be read: %1</source>
        <translation>The books could not be read: %1</translation>
    </message>
    <message>
        <source>The folders could not be read: %1</source>
        <translation>The folders could not be read: %1</translation>
    </message>
    <message>
        <source>The notes could not be read: %1</source>
        <translation>The notes could not be read: %1</translation>
    </message>
    <message>
        <source>The clippings file imported last was not checked for changes: %1</source>
        <translation>The clippings file imported last was not checked for changes: %1</translation>
    </message>
    <message>
        <source>The tags could not be read: %1</source>
        <translation>The tags could not be read: %1</translation>
    </message>
</context>
<context>
    <name>StatusBar</name>
    <message>
        <source>Dismiss</source>
        <translation>Dismiss</translation>
    </message>
</context>
<context>
    <name>TagView</name>
    <message>
        <source>input tag</source>
        <translation>Type a tag name…</translation>
    </message>
</context>
<context>
    <name>TagsMenu</name>
    <message>
        <source>Tags</source>
        <translation>Tags</translation>
    </message>
    <message>
        <source>Add tag…</source>
        <translation>Add tag…</translation>
    </message>
</context>
<context>
    <name>TitleBar</name>
    <message>
        <source>Vesperly</source>
        <translation>Vesperly</translation>
    </message>
</context>
<context>
    <name>Tray</name>
    <message>
        <source>Show Vesperly</source>
        <translation>Show Vesperly</translation>
    </message>
    <message>
        <source>Pick now</source>
        <translation>Pick now</translation>
    </message>
    <message>
        <source>Import Kindle file...</source>
        <translation>Import Kindle file...</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>Vesperly is still running</source>
        <translation>Vesperly is still running</translation>
    </message>
    <message>
        <source>The pick hotkey keeps working. Use the tray icon to open the window or to quit.</source>
        <translation>The pick hotkey keeps working. Use the tray icon to open the window or to quit.</translation>
    </message>
</context>
<context>
    <name>com</name>
    <message>
        <source>Success</source>
        <translation>Success</translation>
    </message>
    <message>
        <source>Failure</source>
        <translation>Failure</translation>
    </message>
</context>
<context>
    <name>exportto</name>
    <message>
        <source>Choose the folder for the export</source>
        <translation>Choose the folder for the export</translation>
    </message>
</context>
<context>
    <name>kindle</name>
    <message>
        <source>No new notes</source>
        <translation type="vanished">No new notes</translation>
    </message>
    <message>
        <source>Imported 1 new note</source>
        <translation type="vanished">Imported 1 new note</translation>
    </message>
    <message>
        <source>Imported %1 new notes</source>
        <translation type="vanished">Imported %1 new notes</translation>
    </message>
    <message>
        <source>%1 known</source>
        <translation type="vanished">%1 known</translation>
    </message>
    <message>
        <source>%1 unreadable</source>
        <translation type="vanished">%1 unreadable</translation>
    </message>
    <message>
        <source>%1 not stored (no free second)</source>
        <translation type="vanished">%1 not stored (no free second)</translation>
    </message>
    <message>
        <source>Cannot read %1</source>
        <translation type="vanished">Cannot read %1</translation>
    </message>
    <message>
        <source>No Kindle clippings found in %1</source>
        <translation type="vanished">No Kindle clippings found in %1</translation>
    </message>
    <message>
        <source>No clipping in %1 could be read; the first header is &quot;%2&quot;</source>
        <translation type="vanished">No clipping in %1 could be read; the first header is &quot;%2&quot;</translation>
    </message>
</context>
</TS>

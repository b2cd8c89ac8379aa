<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en_US">
<context>
    <name>About</name>
    <message>
        <source>Data Path</source>
        <translation>数据目录</translation>
    </message>
    <message>
        <source>Editor</source>
        <translation>编辑器</translation>
    </message>
    <message>
        <source>Wallpaper Minutes</source>
        <translation>壁纸时长（分钟）</translation>
    </message>
    <message>
        <source>Pick Hotkey</source>
        <translation>摘录快捷键</translation>
    </message>
    <message>
        <source>Keep running in the tray when the window is closed</source>
        <translation>关闭窗口后在托盘中继续运行</translation>
    </message>
    <message>
        <source>Start at login</source>
        <translation>登录时启动</translation>
    </message>
    <message>
        <source>Default text editor</source>
        <translation>默认文本编辑器</translation>
    </message>
    <message>
        <source>Choose the program that edits items</source>
        <translation>选择用来编辑条目的程序</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>默认</translation>
    </message>
    <message>
        <source>The new data folder is used from the next start. The current data stays in %1 and is not moved.</source>
        <translation>新的数据文件夹在下次启动时生效。当前数据仍保存在 %1，不会被移动。</translation>
    </message>
    <message>
        <source>Wayland: the pick hotkey works only while Vesperly has the focus. To pick from anywhere, add a desktop shortcut that runs the command &quot;vesperly-cli pick&quot; (GNOME: Settings → Keyboard → Custom Shortcuts; KDE: System Settings → Shortcuts).</source>
        <translation>Wayland：只有 Vesperly 窗口获得焦点时拾取快捷键才有效。要在任何地方拾取，请添加一个运行命令“vesperly-cli pick”的桌面快捷键（GNOME：设置 → 键盘 → 自定义快捷键；KDE：系统设置 → 快捷键）。</translation>
    </message>
    <message>
        <source>Vesperly is free software under the GNU General Public License, version 3 or later.</source>
        <translation>Vesperly 是自由软件，以 GNU 通用公共许可证第 3 版或更新版本发布。</translation>
    </message>
    <message>
        <source>Wayland: the desktop picks from anywhere with %1; change the keys in the desktop&apos;s own shortcut settings.</source>
        <translation>Wayland：桌面在任何地方用 %1 采集；可在桌面自己的快捷键设置中更改按键。</translation>
    </message>
    <message>
        <source>Wallpaper: set through %1; choose a folder with its menu&apos;s &quot;As Wallpaper Folder&quot;.</source>
        <translation>壁纸：通过 %1 设置；在文件夹菜单中选择“设为壁纸文件夹”。</translation>
    </message>
    <message>
        <source>Wallpaper: this desktop takes no wallpaper from Vesperly (under a bare window manager, install feh or nitrogen).</source>
        <translation>壁纸：此桌面不接受 Vesperly 设置的壁纸（在简单的窗口管理器下，请安装 feh 或 nitrogen）。</translation>
    </message>
    <message>
        <source>Merge resized Kindle highlights</source>
        <translation>合并调整过范围的 Kindle 标注</translation>
    </message>
    <message>
        <source>System</source>
        <translation>跟随系统</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message>
        <source>The new language is used from the next start of Vesperly.</source>
        <translation>新的语言在 Vesperly 下次启动时生效。</translation>
    </message>
    <message>
        <source>Keep the clipboard after a pick</source>
        <translation>摘录后保留剪贴板内容</translation>
    </message>
    <message>
        <source>never</source>
        <translation>从未</translation>
    </message>
    <message>
        <source>Off. Choose a folder that Syncthing, Nextcloud, Dropbox or a network share keeps the same on your computers; Vesperly keeps its own files there, never the database.</source>
        <translation>未开启。选择一个由 Syncthing、Nextcloud、Dropbox 或网络共享在各台电脑间保持一致的文件夹；Vesperly 只在其中存放自己的同步文件，从不存放数据库。</translation>
    </message>
    <message>
        <source>This computer: %1</source>
        <translation>本机：%1</translation>
    </message>
    <message>
        <source>Last sync: %1</source>
        <translation>上次同步：%1</translation>
    </message>
    <message>
        <source>Changes waiting to be written: %1</source>
        <translation>等待写出的改动：%1</translation>
    </message>
    <message>
        <source>No other computer has written to the folder yet.</source>
        <translation>还没有其他电脑写入这个文件夹。</translation>
    </message>
    <message>
        <source>Other computer %1, seen %2</source>
        <translation>其他电脑 %1，最近一次 %2</translation>
    </message>
    <message>
        <source>Sync Folder</source>
        <translation>同步文件夹</translation>
    </message>
    <message>
        <source>Choose a folder…</source>
        <translation>选择文件夹…</translation>
    </message>
    <message>
        <source>Sync Now</source>
        <translation>立即同步</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
</context>
<context>
    <name>App</name>
    <message>
        <source>Start at login could not be changed: %1</source>
        <translation>无法更改登录时启动：%1</translation>
    </message>
    <message>
        <source>%1 cannot be used as the pick hotkey; %2 still picks</source>
        <translation>%1 不能用作摘取快捷键；仍由 %2 摘取</translation>
    </message>
    <message>
        <source>The desktop refused the wallpaper: %1</source>
        <translation>桌面未能设置壁纸：%1</translation>
    </message>
    <message>
        <source>Pick the clipboard into Vesperly</source>
        <translation>将剪贴板采集到 Vesperly</translation>
    </message>
    <message>
        <source>Change the wallpaper</source>
        <translation>更换壁纸</translation>
    </message>
    <message>
        <source>The desktop did not bind the pick shortcut (%1); the pick hotkey works only while Vesperly has the focus.</source>
        <translation>桌面未能绑定采集快捷键（%1）；采集热键只在 Vesperly 获得焦点时有效。</translation>
    </message>
    <message>
        <source>Nothing was exported: %1</source>
        <translation>没有导出任何内容：%1</translation>
    </message>
    <message>
        <source>Exported %1; encrypted items left out: %2</source>
        <translation>已导出 %1；未导出的加密条目：%2</translation>
    </message>
    <message>
        <source>The clipboard holds neither text nor a picture: nothing was picked.</source>
        <translation>剪贴板中没有文字也没有图片：未摘录任何内容。</translation>
    </message>
    <message>
        <source>The setting was not saved: %1</source>
        <translation>设置未保存：%1</translation>
    </message>
    <message>
        <source>The wallpaper was not changed: %1</source>
        <translation>壁纸未更换：%1</translation>
    </message>
    <message>
        <source>The wallpaper changed, but which one it is was not saved: %1</source>
        <translation>壁纸已更换，但未能记下是哪一张：%1</translation>
    </message>
    <message>
        <source>A folder name cannot hold a line break.</source>
        <translation>文件夹名不能包含换行。</translation>
    </message>
</context>
<context>
    <name>Book</name>
    <message>
        <source>Add Book</source>
        <translation>新增书籍</translation>
    </message>
    <message>
        <source>Can not delete, it not empty.</source>
        <translation>不能删除，其下有内容！</translation>
    </message>
    <message>
        <source>Copy content</source>
        <translation>复制内容</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>详情</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>编辑</translation>
    </message>
    <message>
        <source>Exists Already</source>
        <translation>已存在</translation>
    </message>
    <message>
        <source>Generate HTML</source>
        <translation>导出单个HTML</translation>
    </message>
    <message>
        <source>Generate PDF</source>
        <translation>导出单个PDF</translation>
    </message>
    <message>
        <source>Generate VY</source>
        <translation>导出单个VY</translation>
    </message>
    <message>
        <source>Out Edit</source>
        <translation>外部编辑</translation>
    </message>
    <message>
        <source>Picture Model</source>
        <translation>图片模式</translation>
    </message>
    <message>
        <source>Search...</source>
        <translation>搜索...</translation>
    </message>
    <message>
        <source>No books yet. Connect your Kindle and import its &quot;My Clippings.txt&quot; with the import button on the left.</source>
        <translation>还没有书籍。连接 Kindle，用左侧的导入按钮导入其中的“My Clippings.txt”。</translation>
    </message>
    <message>
        <source>No notes match</source>
        <translation>没有匹配的笔记</translation>
    </message>
    <message>
        <source>This book has no notes yet. Press + to write one.</source>
        <translation>这本书还没有笔记。按 + 写一条。</translation>
    </message>
    <message>
        <source>This book has no notes yet.</source>
        <translation>这本书还没有笔记。</translation>
    </message>
    <message>
        <source>On the highlight: %1</source>
        <translation>所属标注：%1</translation>
    </message>
    <message>
        <source>Export as Markdown</source>
        <translation>导出为 Markdown</translation>
    </message>
    <message>
        <source>Export as CSV</source>
        <translation>导出为 CSV</translation>
    </message>
    <message>
        <source>Export as Anki</source>
        <translation>导出为 Anki</translation>
    </message>
    <message>
        <source>Export as JSON</source>
        <translation>导出为 JSON</translation>
    </message>
    <message>
        <source>Export all books…</source>
        <translation>导出全部书籍…</translation>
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
        <translation>按书中位置排序；点击改为按时间排序</translation>
    </message>
    <message>
        <source>Sorted by time, newest first; click to sort by location</source>
        <translation>按时间排序，最新在前；点击改为按位置排序</translation>
    </message>
    <message>
        <source>Full notes; click for a compact list</source>
        <translation>完整笔记；点击切换为紧凑列表</translation>
    </message>
    <message>
        <source>Compact list; click for full notes</source>
        <translation>紧凑列表；点击切换为完整笔记</translation>
    </message>
    <message>
        <source>Tags (Ctrl+T)</source>
        <translation>标签（Ctrl+T）</translation>
    </message>
    <message>
        <source>New note (Ctrl+N)</source>
        <translation>新建笔记（Ctrl+N）</translation>
    </message>
    <message>
        <source>Delete this note?</source>
        <translation>删除此笔记？</translation>
    </message>
</context>
<context>
    <name>BookEditPopup</name>
    <message>
        <source>Author Name</source>
        <translation>作者名称</translation>
    </message>
    <message>
        <source>Book Name</source>
        <translation>书籍名称</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Enter the book&apos;s name.</source>
        <translation>请输入书名。</translation>
    </message>
    <message>
        <source>Enter the author&apos;s name.</source>
        <translation>请输入作者名。</translation>
    </message>
    <message>
        <source>Enter the date as year/month/day, such as 2024/05/31.</source>
        <translation>请按 年/月/日 输入日期，例如 2024/05/31。</translation>
    </message>
    <message>
        <source>Date (year/month/day)</source>
        <translation>日期（年/月/日）</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>Collect</name>
    <message>
        <source>Can not delete the default folder.</source>
        <translation>不能删除默认文件夹！</translation>
    </message>
    <message>
        <source>Can not delete, it not empty.</source>
        <translation>不能删除，其下有内容！</translation>
    </message>
    <message>
        <source>Can not delete! found</source>
        <translation>不能删除，有</translation>
    </message>
    <message>
        <source>referenced.</source>
        <translation>引用！</translation>
    </message>
    <message>
        <source>Cancel Wallpaper Folder</source>
        <translation>取消作为壁纸文件夹</translation>
    </message>
    <message>
        <source>As Wallpaper Folder</source>
        <translation>作为壁纸文件夹</translation>
    </message>
    <message>
        <source>Search...</source>
        <translation>搜索...</translation>
    </message>
    <message>
        <source>Add Folder</source>
        <translation>新建文件夹</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>编辑</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Generate PDF</source>
        <translation>导出单个PDF</translation>
    </message>
    <message>
        <source>Generate HTML</source>
        <translation>导出单个HTML</translation>
    </message>
    <message>
        <source>Export Single VY</source>
        <translation>导出单个VY</translation>
    </message>
    <message>
        <source>Export Batch VY</source>
        <translation>导出批量VY</translation>
    </message>
    <message>
        <source>Out Edit</source>
        <translation>外部编辑</translation>
    </message>
    <message>
        <source>Copy main image</source>
        <translation>复制主图</translation>
    </message>
    <message>
        <source>Copy main image link</source>
        <translation>复制主图链接</translation>
    </message>
    <message>
        <source>Copy content</source>
        <translation>复制内容</translation>
    </message>
    <message>
        <source>Export PDF</source>
        <translation>导出PDF</translation>
    </message>
    <message>
        <source>Export HTML</source>
        <translation>导出HTML</translation>
    </message>
    <message>
        <source>Export VY</source>
        <translation>导出VY</translation>
    </message>
    <message>
        <source>Name is empty</source>
        <translation>名称不能为空</translation>
    </message>
    <message>
        <source>too long</source>
        <translation>太长了</translation>
    </message>
    <message>
        <source>Exists Already</source>
        <translation>已存在</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>详情</translation>
    </message>
    <message>
        <source>Picture Model</source>
        <translation>图片模式</translation>
    </message>
    <message>
        <source>Can not edit encrypted content.</source>
        <translation>不能修改已加密内容！</translation>
    </message>
    <message>
        <source>Failure.Not found the doc!</source>
        <translation>失败，未找到此文档！</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>decrypting...</source>
        <translation>解密中...</translation>
    </message>
    <message>
        <source>encrypting...</source>
        <translation>加密中...</translation>
    </message>
    <message>
        <source>Encrypt | Decrypt</source>
        <translation>加密 | 解密</translation>
    </message>
    <message>
        <source>No items match</source>
        <translation>没有匹配的条目</translation>
    </message>
    <message>
        <source>This folder is empty. Copy text or an image and press %1 to pick it, drop a file here, or press + to write one.</source>
        <translation>此文件夹为空。复制文字或图片后按 %1 摘录，或把文件拖到这里，或按 + 新建一条。</translation>
    </message>
    <message>
        <source>New folder</source>
        <translation>新建文件夹</translation>
    </message>
    <message>
        <source>Rename folder</source>
        <translation>重命名文件夹</translation>
    </message>
    <message>
        <source>Answer yes or no first.</source>
        <translation>请先回答“是”或“否”。</translation>
    </message>
    <message>
        <source>The item changed; encrypt it again.</source>
        <translation>条目已改变，请重新加密。</translation>
    </message>
    <message>
        <source>Export as Markdown</source>
        <translation>导出为 Markdown</translation>
    </message>
    <message>
        <source>An encryption or decryption waiting for yes or no was dropped; the item is stored as before.</source>
        <translation>等待确认的加密或解密已放弃；条目保持原样。</translation>
    </message>
    <message>
        <source>This item has no picture: nothing was copied.</source>
        <translation>此条目没有图片：未复制任何内容。</translation>
    </message>
    <message>
        <source>Decrypted. Store it decrypted? Answer yes or no on the item.</source>
        <translation>已解密。是否以解密形式保存？请在条目上选择“是”或“否”。</translation>
    </message>
    <message>
        <source>Encrypted. Store it encrypted? Answer yes or no on the item.</source>
        <translation>已加密。是否以加密形式保存？请在条目上选择“是”或“否”。</translation>
    </message>
    <message>
        <source>Drag to change the width of the folders</source>
        <translation>拖动以调整文件夹栏的宽度</translation>
    </message>
    <message>
        <source>Tags (Ctrl+T)</source>
        <translation>标签（Ctrl+T）</translation>
    </message>
    <message>
        <source>New item (Ctrl+N)</source>
        <translation>新建条目（Ctrl+N）</translation>
    </message>
    <message>
        <source>Move up</source>
        <translation>上移</translation>
    </message>
    <message>
        <source>Move down</source>
        <translation>下移</translation>
    </message>
    <message>
        <source>Move to</source>
        <translation>移动到</translation>
    </message>
    <message>
        <source>Delete this item?</source>
        <translation>删除此条目？</translation>
    </message>
    <message>
        <source>Nothing was changed: the item is stored as before.</source>
        <translation>未做任何更改：条目保持原样。</translation>
    </message>
</context>
<context>
    <name>ComponentCol</name>
    <message>
        <source>Sorting...</source>
        <translation>待排序...</translation>
    </message>
</context>
<context>
    <name>ComponentPK</name>
    <message>
        <source>no</source>
        <translation>否</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>Store it encrypted?</source>
        <translation>以加密形式保存？</translation>
    </message>
    <message>
        <source>Store it decrypted?</source>
        <translation>以解密形式保存？</translation>
    </message>
</context>
<context>
    <name>Detail</name>
    <message>
        <source>Edit</source>
        <translation>编辑</translation>
    </message>
    <message>
        <source>Out Edit</source>
        <translation>外部编辑</translation>
    </message>
    <message>
        <source>Picture Model</source>
        <translation>图片模式</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>导入</translation>
    </message>
    <message>
        <source>created </source>
        <translation>创建</translation>
    </message>
    <message>
        <source>up </source>
        <translation>更新</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>查找</translation>
    </message>
</context>
<context>
    <name>EnsurePopup</name>
    <message>
        <source>Ensure delete?</source>
        <translation>确定删除？</translation>
    </message>
    <message>
        <source>Ensure</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>Finder</name>
    <message>
        <source>Find (Return: next, Shift+Return: previous)</source>
        <translation>查找（回车：下一个，Shift+回车：上一个）</translation>
    </message>
    <message>
        <source>No further match</source>
        <translation>没有更多匹配</translation>
    </message>
    <message>
        <source>No match</source>
        <translation>没有匹配</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>查找</translation>
    </message>
</context>
<context>
    <name>ImgViewer</name>
    <message>
        <source>Out Edit</source>
        <translation>外部编辑</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>As Wallpaper</source>
        <translation>设置为桌面</translation>
    </message>
    <message>
        <source>Copy Link</source>
        <translation>复制链接</translation>
    </message>
    <message>
        <source>Picture</source>
        <translation>图片</translation>
    </message>
    <message>
        <source>Previous picture (K)</source>
        <translation type="vanished">上一张（K）</translation>
    </message>
    <message>
        <source>Next picture (J)</source>
        <translation type="vanished">下一张（J）</translation>
    </message>
    <message>
        <source>Smaller (−)</source>
        <translation>缩小（−）</translation>
    </message>
    <message>
        <source>Original size (0)</source>
        <translation>原始大小（0）</translation>
    </message>
    <message>
        <source>Larger (+)</source>
        <translation>放大（+）</translation>
    </message>
    <message>
        <source>Copy link</source>
        <translation>复制链接</translation>
    </message>
    <message>
        <source>Copy the picture&apos;s link (Ctrl+Alt+C)</source>
        <translation>复制图片链接（Ctrl+Alt+C）</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Open in the picture viewer of the desktop (Enter)</source>
        <translation>用桌面的图片查看器打开（Enter）</translation>
    </message>
    <message>
        <source>Close (Esc)</source>
        <translation>关闭（Esc）</translation>
    </message>
    <message>
        <source>Previous picture (← or K)</source>
        <translation>上一张（← 或 K）</translation>
    </message>
    <message>
        <source>Next picture (→ or J)</source>
        <translation>下一张（→ 或 J）</translation>
    </message>
    <message>
        <source>%1%</source>
        <translation>%1%</translation>
    </message>
    <message>
        <source>Fit</source>
        <translation>适应窗口</translation>
    </message>
    <message>
        <source>Fit into the window (F)</source>
        <translation>缩放到窗口大小（F）</translation>
    </message>
    <message>
        <source>Set as the desktop wallpaper (Ctrl+Enter)</source>
        <translation>设为桌面壁纸（Ctrl+Enter）</translation>
    </message>
</context>
<context>
    <name>ImportDialog</name>
    <message>
        <source>Import</source>
        <translation>导入</translation>
    </message>
    <message>
        <source>Import Kindle clippings, pictures or .vy files</source>
        <translation>导入 Kindle 标注、图片或 .vy 文件</translation>
    </message>
    <message>
        <source>Everything Vesperly imports (*.txt *.vy *.png *.jpg *.jpeg *.bmp)</source>
        <translation>Vesperly 可导入的文件 (*.txt *.vy *.png *.jpg *.jpeg *.bmp)</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>Imported</source>
        <translation>导入完成</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>导入</translation>
    </message>
    <message>
        <source>generated success.</source>
        <translation>生成成功</translation>
    </message>
    <message>
        <source>generated failure.</source>
        <translation>生成失败</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>Importing %1 of %2…</source>
        <translation>正在导入 %1 / %2…</translation>
    </message>
    <message>
        <source>Import finished</source>
        <translation>导入完成</translation>
    </message>
    <message>
        <source>Added 1 item</source>
        <translation>已添加 1 条</translation>
    </message>
    <message>
        <source>Added %1 items</source>
        <translation>已添加 %1 条</translation>
    </message>
    <message>
        <source>Exported %1</source>
        <translation>已导出 %1</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>打开文件夹</translation>
    </message>
    <message>
        <source>The export failed: no file was written. The log says why.</source>
        <translation>导出失败：未写出文件，原因见日志。</translation>
    </message>
    <message>
        <source>Importing Kindle clippings from %1…</source>
        <translation>正在从 %1 导入 Kindle 标注…</translation>
    </message>
    <message>
        <source>Cannot read %1: it is not a Vesperly exchange file, or it is damaged.</source>
        <translation>无法读取 %1：它不是 Vesperly 交换文件，或已损坏。</translation>
    </message>
    <message>
        <source>Synced</source>
        <translation>已同步</translation>
    </message>
    <message>
        <source>1 change from another computer</source>
        <translation>来自另一台电脑的 1 处改动</translation>
    </message>
    <message>
        <source>%1 changes from other computers</source>
        <translation>来自其他电脑的 %1 处改动</translation>
    </message>
</context>
<context>
    <name>MoreBtn</name>
    <message>
        <source>More ...</source>
        <translation>更多 ...</translation>
    </message>
</context>
<context>
    <name>MyEditorPopup</name>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Write here. Ctrl+F finds, Tab indents the selected lines.</source>
        <translation>在此书写。Ctrl+F 查找，Tab 缩进所选的行。</translation>
    </message>
    <message>
        <source>Saved every 5 seconds. Ctrl+S saves, Ctrl+W saves and closes.</source>
        <translation>每 5 秒自动保存。Ctrl+S 保存，Ctrl+W 保存并关闭。</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>位置</translation>
    </message>
    <message>
        <source>Location in the book (such as 120 or 120-125)</source>
        <translation>书中位置（如 120 或 120-125）</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>笔记</translation>
    </message>
    <message>
        <source>Highlight</source>
        <translation>标注</translation>
    </message>
    <message>
        <source>A note you typed; click to make it a highlight</source>
        <translation>你输入的笔记；点击改为标注</translation>
    </message>
    <message>
        <source>A highlight from the book; click to make it a note you typed</source>
        <translation>书中的标注；点击改为你输入的笔记</translation>
    </message>
</context>
<context>
    <name>MyFieldPopup</name>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>Navigation</name>
    <message>
        <source>Collections (Tab)</source>
        <translation>收藏（Tab）</translation>
    </message>
    <message>
        <source>Books and notes (Tab)</source>
        <translation>书籍与笔记（Tab）</translation>
    </message>
    <message>
        <source>Import Kindle clippings, pictures or .vy files…</source>
        <translation>导入 Kindle 标注、图片或 .vy 文件…</translation>
    </message>
    <message>
        <source>Last import: %1</source>
        <translation>上次导入：%1</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>The image of this item cannot be read.</source>
        <translation>无法读取此内容的图片。</translation>
    </message>
    <message>
        <source>The encrypted image cannot be written.</source>
        <translation>无法写入加密后的图片。</translation>
    </message>
    <message>
        <source>Wrong password.</source>
        <translation type="vanished">密码错误。</translation>
    </message>
    <message>
        <source>The decrypted image cannot be written.</source>
        <translation>无法写入解密后的图片。</translation>
    </message>
    <message>
        <source>No such item.</source>
        <translation>内容不存在。</translation>
    </message>
    <message>
        <source>Nothing to confirm: encrypt or decrypt the item again.</source>
        <translation>没有待确认的操作，请重新加密或解密。</translation>
    </message>
    <message>
        <source>Cannot write %1</source>
        <translation>无法写入 %1</translation>
    </message>
    <message>
        <source>Encrypted items are not changed from the editor</source>
        <translation>已加密内容不能通过外部编辑修改</translation>
    </message>
    <message>
        <source>This exchange file cannot be imported.</source>
        <translation>无法导入此VY文件。</translation>
    </message>
    <message>
        <source>This is no readable exchange file.</source>
        <translation type="vanished">这不是有效的VY文件。</translation>
    </message>
    <message>
        <source>Failure.Not found the doc!</source>
        <translation>失败，未找到此文档！</translation>
    </message>
    <message>
        <source>Text</source>
        <translation type="vanished">文本</translation>
    </message>
    <message>
        <source>%1 %2x%3 not saved: %4</source>
        <translation type="vanished">%1 %2x%3 保存失败：%4</translation>
    </message>
    <message>
        <source>IMAGE</source>
        <translation type="vanished">图片</translation>
    </message>
    <message>
        <source>the item could not be stored</source>
        <translation type="vanished">内容保存失败</translation>
    </message>
    <message>
        <source>nothing to pick</source>
        <translation type="vanished">剪贴板中没有可摘录的内容</translation>
    </message>
    <message>
        <source>Pick Success</source>
        <translation>摘录成功</translation>
    </message>
    <message>
        <source>Pick Failure</source>
        <translation>摘录失败</translation>
    </message>
    <message>
        <source>%1 is not a readable image</source>
        <translation>%1 不是有效的图片</translation>
    </message>
    <message>
        <source>Cannot start %1</source>
        <translation>无法启动 %1</translation>
    </message>
    <message>
        <source>Cannot start a terminal</source>
        <translation>无法打开终端</translation>
    </message>
    <message>
        <source>No new notes</source>
        <translation>没有新笔记</translation>
    </message>
    <message>
        <source>Imported 1 new note</source>
        <translation>已导入 1 条新笔记</translation>
    </message>
    <message>
        <source>Imported %1 new notes</source>
        <translation>已导入 %1 条新笔记</translation>
    </message>
    <message>
        <source>from 1 book</source>
        <translation>来自 1 本书</translation>
    </message>
    <message>
        <source>from %1 books</source>
        <translation>来自 %1 本书</translation>
    </message>
    <message>
        <source>%1 known</source>
        <translation>%1 条已存在</translation>
    </message>
    <message>
        <source>1 bookmark</source>
        <translation>1 个书签</translation>
    </message>
    <message>
        <source>%1 bookmarks</source>
        <translation>%1 个书签</translation>
    </message>
    <message>
        <source>1 empty highlight</source>
        <translation>1 条空标注</translation>
    </message>
    <message>
        <source>%1 empty highlights</source>
        <translation>%1 条空标注</translation>
    </message>
    <message>
        <source>1 clipping-limit notice</source>
        <translation>1 条摘录上限提示</translation>
    </message>
    <message>
        <source>%1 clipping-limit notices</source>
        <translation>%1 条摘录上限提示</translation>
    </message>
    <message>
        <source>%1 unreadable</source>
        <translation>%1 条无法识别</translation>
    </message>
    <message>
        <source>%1 not stored (no free second)</source>
        <translation>%1 条未保存（没有空闲的时间点）</translation>
    </message>
    <message>
        <source>Cannot read %1</source>
        <translation>无法读取 %1</translation>
    </message>
    <message>
        <source>No Kindle clippings found in %1</source>
        <translation>%1 中没有找到 Kindle 摘录</translation>
    </message>
    <message>
        <source>No clipping in %1 could be read; the first header is &quot;%2&quot;</source>
        <translation>%1 中的摘录都无法识别；第一条的标题行是“%2”</translation>
    </message>
    <message>
        <source>The notes could not be stored; nothing was imported</source>
        <translation>笔记无法保存，本次未导入任何内容</translation>
    </message>
    <message>
        <source>Text, 1 character</source>
        <translation>文本，1 个字符</translation>
    </message>
    <message>
        <source>Text, %1 characters</source>
        <translation>文本，%1 个字符</translation>
    </message>
    <message>
        <source>Image, %1 × %2, not saved: %3</source>
        <translation>图片，%1 × %2，保存失败：%3</translation>
    </message>
    <message>
        <source>Image, %1 × %2</source>
        <translation>图片，%1 × %2</translation>
    </message>
    <message>
        <source>Wrong password, or the item is damaged.</source>
        <translation>密码错误，或内容已损坏。</translation>
    </message>
    <message>
        <source>The item cannot be encrypted.</source>
        <translation>无法加密此内容。</translation>
    </message>
    <message>
        <source>1 resized highlight merged</source>
        <translation>合并了 1 条调整过范围的标注</translation>
    </message>
    <message>
        <source>%1 resized highlights merged</source>
        <translation>合并了 %1 条调整过范围的标注</translation>
    </message>
    <message>
        <source>The file is too large to be a clippings file.</source>
        <translation>文件太大，不是剪贴文件。</translation>
    </message>
    <message>
        <source>The database %1 cannot be opened: %2. Nothing was changed in it.</source>
        <translation>无法打开数据库 %1：%2。其中的内容没有任何改动。</translation>
    </message>
    <message>
        <source>it is not open</source>
        <translation>数据库未打开</translation>
    </message>
    <message>
        <source>The database %1 is locked by another program; waiting for it</source>
        <translation>数据库 %1 被其他程序锁定，正在等待</translation>
    </message>
    <message>
        <source>The collection was not deleted: %1</source>
        <translation>收藏夹未删除：%1</translation>
    </message>
    <message>
        <source>Not saved: %1</source>
        <translation>未保存：%1</translation>
    </message>
    <message>
        <source>The edit of %1 is not stored yet: %2</source>
        <translation>%1 的修改尚未保存：%2</translation>
    </message>
    <message>
        <source>Nothing was stored: the database cannot be read (%1)</source>
        <translation>未保存任何内容：无法读取数据库（%1）</translation>
    </message>
    <message>
        <source>Nothing was stored: there is no collection</source>
        <translation>未保存任何内容：没有收藏夹</translation>
    </message>
    <message>
        <source>the item could not be stored (%1)</source>
        <translation type="vanished">无法保存该条目（%1）</translation>
    </message>
    <message>
        <source>The search index could not be built: searches read every text</source>
        <translation>无法建立搜索索引：搜索将逐条读取全部文本</translation>
    </message>
    <message>
        <source>Building the search index: %1%</source>
        <translation>正在建立搜索索引：%1%</translation>
    </message>
    <message>
        <source>Search index ready</source>
        <translation>搜索索引已就绪</translation>
    </message>
    <message>
        <source>1 note</source>
        <translation>1 条笔记</translation>
    </message>
    <message>
        <source>%1 notes</source>
        <translation>%1 条笔记</translation>
    </message>
    <message>
        <source>%1 is a file, not a folder</source>
        <translation>%1 是文件，不是文件夹</translation>
    </message>
    <message>
        <source>cannot create the folder %1</source>
        <translation>无法创建文件夹 %1</translation>
    </message>
    <message>
        <source>cannot write into %1</source>
        <translation>无法写入 %1</translation>
    </message>
    <message>
        <source>%1 is not an export and stays as it is</source>
        <translation>%1 不是导出的内容，保持原样</translation>
    </message>
    <message>
        <source>cannot replace %1</source>
        <translation>无法替换 %1</translation>
    </message>
    <message>
        <source>cannot write %1</source>
        <translation>无法写入 %1</translation>
    </message>
    <message>
        <source>%1, line %2: %3</source>
        <translation>%1，第 %2 行：%3</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>no book %1</source>
        <translation>没有书籍 %1</translation>
    </message>
    <message>
        <source>no item %1</source>
        <translation>没有条目 %1</translation>
    </message>
    <message>
        <source>item %1 is encrypted: encrypted items are not exported</source>
        <translation>条目 %1 已加密：加密的条目不会导出</translation>
    </message>
    <message>
        <source>no collection %1</source>
        <translation>没有收藏夹 %1</translation>
    </message>
    <message>
        <source>CSV, Anki and JSON exports are of books</source>
        <translation>CSV、Anki 和 JSON 只能导出书籍</translation>
    </message>
    <message>
        <source>there are no books to export</source>
        <translation>没有可导出的书籍</translation>
    </message>
    <message>
        <source>The exchange file could not be imported; nothing of it was stored.</source>
        <translation>交换文件导入失败，未保存其中任何内容。</translation>
    </message>
    <message>
        <source>No text editor was found. Choose the program that edits items under Settings → Editor.</source>
        <translation>未找到文本编辑器。请在“设置 → 编辑器”中选择编辑条目的程序。</translation>
    </message>
    <message>
        <source>The item is not encrypted: encrypt it first.</source>
        <translation>此内容未加密：请先加密。</translation>
    </message>
    <message>
        <source>The item is stored with the current cipher: give its password to write the old one.</source>
        <translation>此内容以当前加密方式保存：请提供密码以写出旧格式。</translation>
    </message>
    <message>
        <source>The exchange file cannot be written.</source>
        <translation>无法写入交换文件。</translation>
    </message>
    <message>
        <source>The item was not moved: %1</source>
        <translation>条目未移动：%1</translation>
    </message>
    <message>
        <source>The item was not deleted: %1</source>
        <translation>条目未删除：%1</translation>
    </message>
    <message>
        <source>The item could not be stored (%1).</source>
        <translation>无法保存该条目（%1）</translation>
    </message>
    <message>
        <source>The clipboard holds nothing to pick.</source>
        <translation>剪贴板中没有可摘录的内容</translation>
    </message>
    <message>
        <source>This file is not a readable exchange file.</source>
        <translation>这不是有效的VY文件。</translation>
    </message>
    <message>
        <source>This book no longer exists.</source>
        <translation>这本书已不存在。</translation>
    </message>
    <message>
        <source>This note no longer exists.</source>
        <translation>这条笔记已不存在。</translation>
    </message>
    <message>
        <source>The book was not deleted: %1</source>
        <translation>书未删除：%1</translation>
    </message>
    <message>
        <source>The note was not deleted: %1</source>
        <translation>笔记未删除：%1</translation>
    </message>
    <message>
        <source>The collections were not reordered: %1</source>
        <translation>收藏夹的顺序未改变：%1</translation>
    </message>
    <message>
        <source>The tag was not deleted: %1</source>
        <translation>标签未删除：%1</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>无法读取 %1：%2</translation>
    </message>
    <message>
        <source>The database could not be written: %1</source>
        <translation>无法写入数据库：%1</translation>
    </message>
    <message>
        <source>Changes of %1 could not be applied: %2</source>
        <translation>无法应用 %1 的更改：%2</translation>
    </message>
    <message>
        <source>Conflicts</source>
        <translation>冲突</translation>
    </message>
    <message>
        <source>%1 does not hold a device id</source>
        <translation>%1 中没有设备 ID</translation>
    </message>
    <message>
        <source>The sync folder %1 is the data folder or inside it</source>
        <translation>同步文件夹 %1 是数据文件夹或位于其中</translation>
    </message>
    <message>
        <source>The sync folder %1 contains the data folder</source>
        <translation>同步文件夹 %1 包含数据文件夹</translation>
    </message>
    <message>
        <source>The sync folder %1 cannot be made</source>
        <translation>无法创建同步文件夹 %1</translation>
    </message>
    <message>
        <source>The sync folder %1 is not writable</source>
        <translation>同步文件夹 %1 不可写</translation>
    </message>
    <message>
        <source>Sync is off: no sync folder is set</source>
        <translation>同步已关闭：未设置同步文件夹</translation>
    </message>
    <message>
        <source>The database is not open</source>
        <translation>数据库未打开</translation>
    </message>
    <message>
        <source>Synced: %1 changes written, %2 applied</source>
        <translation>已同步：写入 %1 项更改，应用 %2 项</translation>
    </message>
    <message>
        <source>Sync failed: %1</source>
        <translation>同步失败：%1</translation>
    </message>
    <message>
        <source>The books could not be read: %1</source>
        <translation>无法读取书籍：%1</translation>
    </message>
    <message>
        <source>The folders could not be read: %1</source>
        <translation>无法读取文件夹：%1</translation>
    </message>
    <message>
        <source>The notes could not be read: %1</source>
        <translation>无法读取笔记：%1</translation>
    </message>
    <message>
        <source>The clippings file imported last was not checked for changes: %1</source>
        <translation>未能检查上次导入的剪贴文件是否有变化：%1</translation>
    </message>
    <message>
        <source>The tags could not be read: %1</source>
        <translation>无法读取标签：%1</translation>
    </message>
</context>
<context>
    <name>StatusBar</name>
    <message>
        <source>Dismiss</source>
        <translation>关闭提示</translation>
    </message>
</context>
<context>
    <name>TagView</name>
    <message>
        <source>input tag</source>
        <translation>输入标签</translation>
    </message>
</context>
<context>
    <name>TagsMenu</name>
    <message>
        <source>Tags</source>
        <translation>标签</translation>
    </message>
    <message>
        <source>Add tag…</source>
        <translation>添加标签…</translation>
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
        <translation>显示 Vesperly</translation>
    </message>
    <message>
        <source>Pick now</source>
        <translation>立即摘录</translation>
    </message>
    <message>
        <source>Import Kindle file...</source>
        <translation>导入 Kindle 文件...</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Vesperly is still running</source>
        <translation>Vesperly 仍在运行</translation>
    </message>
    <message>
        <source>The pick hotkey keeps working. Use the tray icon to open the window or to quit.</source>
        <translation>摘录快捷键仍然有效。可通过托盘图标打开窗口或退出。</translation>
    </message>
</context>
<context>
    <name>com</name>
    <message>
        <source>Success</source>
        <translation>成功</translation>
    </message>
    <message>
        <source>Failure</source>
        <translation>失败</translation>
    </message>
</context>
<context>
    <name>exportto</name>
    <message>
        <source>Choose the folder for the export</source>
        <translation>选择导出的文件夹</translation>
    </message>
</context>
<context>
    <name>kindle</name>
    <message>
        <source>No new notes</source>
        <translation type="vanished">没有新笔记</translation>
    </message>
    <message>
        <source>Imported 1 new note</source>
        <translation type="vanished">导入了 1 条新笔记</translation>
    </message>
    <message>
        <source>Imported %1 new notes</source>
        <translation type="vanished">导入了 %1 条新笔记</translation>
    </message>
    <message>
        <source>%1 known</source>
        <translation type="vanished">%1 条已有</translation>
    </message>
    <message>
        <source>%1 unreadable</source>
        <translation type="vanished">%1 条无法读取</translation>
    </message>
    <message>
        <source>%1 not stored (no free second)</source>
        <translation type="vanished">%1 条未保存（没有空闲的秒）</translation>
    </message>
    <message>
        <source>Cannot read %1</source>
        <translation type="vanished">无法读取 %1</translation>
    </message>
    <message>
        <source>No Kindle clippings found in %1</source>
        <translation type="vanished">在 %1 中没有找到 Kindle 剪贴</translation>
    </message>
    <message>
        <source>No clipping in %1 could be read; the first header is &quot;%2&quot;</source>
        <translation type="vanished">%1 中没有可读的剪贴；第一条的标题行是“%2”</translation>
    </message>
</context>
</TS>

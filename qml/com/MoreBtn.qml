import "ui.js" as UI

// The "More ..." footer of a paged list; its user declares click().
MyBtn {
    width: parent ? parent.width : 50
    height: 30
    radius: 1
    color: UI.c_none
    text: qsTr("More ...")
    text_size: UI.more_font_size
    text_color: UI.c_muted
}

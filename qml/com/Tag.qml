import QtQuick 2.15
import "ui.js" as UI

// One tag: "full" in the tag panel (with its use count), "simple" under an item.
Btn {
    id: tagBtn

    property int st: 0
    property var delegate
    property var tag
    property int flag: 0
    readonly property real countScale: t.font.pointSize / count.font.pointSize

    function setData(d) {
        tag = d
        text = d.tag
        count.text = d.n !== undefined && d.n !== null ? d.n : ""
    }
    function selected() {
        text_color = UI.c_tag_selected_text
        color = UI.c_tag_selected_bg
        st = 1
    }
    function unSelected() {
        text_color = UI.c_text_light
        color = UI.c_tag_bg
        st = 0
    }
    function click() {
        if (st === 1)
            unSelected()
        else
            selected()
    }
    function rightClick() {
        if (delegate)
            delegate.rightClick(tag)
    }
    function moved(mouse) {
        if (delegate)
            delegate.onMoved(flag, mouse, tagBtn, tag)
        if (parent && parent.forceLayout)
            parent.forceLayout()
    }

    enable_drag: true
    radius: height / 2
    onStChanged: {
        if (delegate)
            delegate.click(tag, st)
    }

    Text {
        id: count
        x: tagBtn.width - UI.tag_off
        y: 3
        font.family: UI.font_family
        font.pointSize: UI.tag_count_font_size
        color: UI.c_tag_count
    }

    states: [
        State {
            name: "full"
            PropertyChanges {
                target: tagBtn
                width: t.implicitWidth + count.implicitWidth * countScale + 32
                height: t.implicitHeight + 20
                text_hoff: -(count.implicitWidth / count.font.pointSize)
                text_size: UI.tag_full_font_size
            }
            PropertyChanges {
                target: count
                visible: true
            }
        },
        State {
            name: "simple"
            PropertyChanges {
                target: tagBtn
                width: t.implicitWidth + count.implicitWidth * countScale + 15
                height: t.implicitHeight + 8
                text_hoff: 0
                text_size: UI.tag_simple_font_size
                color: UI.c_tag_simple_bg
                enable_click: false
            }
            PropertyChanges {
                target: count
                visible: false
            }
        }
    ]
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import "ui.js" as UI

// A menu as wide as its widest shown entry (up to a cap; longer entries end in "…"), so that no
// entry and its keys are cut in any language.
Menu {
    width: {
        var w = 0
        for (var i = 0; i < count; i++) {
            var it = itemAt(i)
            if (it && it.visible)
                w = Math.max(w, it.implicitWidth)
        }
        return Math.min(Math.max(implicitWidth, w), UI.menu_max_width)
    }
}

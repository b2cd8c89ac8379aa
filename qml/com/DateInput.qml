import QtQuick 2.15
import QtQuick.Controls 2.15
import "ui.js" as UI

// A date typed as year/month/day: the slashes come by themselves, anything that cannot be part
// of a date between 1971 and 2089 is cut back as it is typed.
TextField {
    id: root

    function vdate(t) {
        var s = String(t)
        // A digit typed where a slash belongs goes after the slash instead of being lost.
        var slashes = [4, 7]
        for (var k = 0; k < slashes.length; k++) {
            var at = slashes[k]
            if (s.length > at && s.charAt(at) !== "/")
                s = s.substring(0, at) + "/" + s.substring(/[0-9]/.test(s.charAt(at)) ? at : at + 1)
        }
        if (s.length > 10)
            s = s.substring(0, 10)
        for (var i = 0; i < s.length; i++) {
            if (i === 4 || i === 7)
                continue
            var c = s.charAt(i)
            if (c < "0" || c > "9")
                return s.substring(0, i)
            if (i === 3) {
                var y = Number(s.substring(0, 4))
                if (y <= 1970 || y > 2089)
                    return ""
            } else if (i === 5 && Number(c) > 1) {
                return s.substring(0, 5)
            } else if (i === 6) {
                var m = Number(s.substring(5, 7))
                if (m < 1 || m > 12)
                    return s.substring(0, 6)
            } else if (i === 8 && Number(c) > 3) {
                return s.substring(0, 8)
            } else if (i === 9) {
                var d = Number(s.substring(8, 10))
                if (d < 1 || d > 31)
                    return s.substring(0, 9)
            }
        }
        return s
    }

    placeholderText: "____/__/__"
    font.family: UI.font_family
    font.pointSize: UI.date_input_font_size
    selectByMouse: true
    onTextChanged: {
        var v = vdate(text)
        if (v !== text)
            text = v
    }
}

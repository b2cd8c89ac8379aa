import QtQuick 2.15
import QtQuick.Controls 2.15
import "ui.js" as UI

// A field that keeps a date as year/month/day while it is typed: the slashes go in by
// themselves, and a character that cannot continue a valid date cuts the text before it.
TextField {
    id: root

    // The cleaned text: at most 10 characters, "/" at positions 4 and 7, digits elsewhere, a year
    // after 1970 and before 2090, a month 1-12 and a day 1-31.
    function vdate(s) {
        s = String(s)
        // A digit typed where a slash belongs goes after the slash instead of being lost.
        var slashes = [4, 7]
        for (var k = 0; k < slashes.length; k++) {
            var at = slashes[k]
            if (s.length > at && s[at] !== "/")
                s = s.substring(0, at) + "/" + s.substring(/[0-9]/.test(s[at]) ? at : at + 1)
        }
        if (s.length > 10)
            s = s.substring(0, 10)
        for (var i = 0; i < s.length; i++) {
            if (i === 4 || i === 7)
                continue
            var c = s[i]
            if (c < "0" || c > "9")
                return s.substring(0, i)
            var d = Number(c)
            if (i === 3) {
                var y = Number(s.substring(0, 4))
                if (y <= 1970 || y > 2089)
                    return ""
            } else if (i === 5 && d > 1) {
                return s.substring(0, 5)
            } else if (i === 6) {
                var m = Number(s.substring(5, 7))
                if (m < 1 || m > 12)
                    return s.substring(0, 6)
            } else if (i === 8 && d > 3) {
                return s.substring(0, 8)
            } else if (i === 9) {
                var day = Number(s.substring(8, 10))
                if (day < 1 || day > 31)
                    return s.substring(0, 9)
            }
        }
        return s
    }

    placeholderText: "____/__/__"
    font.family: UI.font_family
    font.pointSize: UI.my_feild_font_size
    selectByMouse: true
    onTextChanged: {
        var v = vdate(text)
        if (v !== text)
            text = v
    }
}

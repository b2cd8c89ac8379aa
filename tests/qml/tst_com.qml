import QtQuick 2.15
import QtTest 1.15
import "../../qml/com/com.js" as Com
import "../../qml/com/rows.js" as Rows

TestCase {
    name: "Com"

    // The window's part of the callback registry and the status line, as Main.qml declares it.
    QtObject {
        id: window
        property int cbid: 0
        property var cbs: ({"0": null})
        property string title: ""
        property int st: 0
    }

    function test_wrapKey_data() {
        return [
            {tag: "plain", cont: "a cat", k: "cat", want: "a " + Com.tag1 + "cat" + Com.tag2},
            {tag: "case kept", cont: "Cat cAT", k: "cat", want: Com.tag1 + "Cat" + Com.tag2 + " " + Com.tag1 + "cAT" + Com.tag2},
            {tag: "key case", cont: "picking", k: "PICK", want: Com.tag1 + "pick" + Com.tag2 + "ing"},
            {tag: "paren", cont: "f(x)", k: "(", want: "f" + Com.tag1 + "(" + Com.tag2 + "x)"},
            {tag: "dot", cont: "a.b", k: ".", want: "a" + Com.tag1 + "." + Com.tag2 + "b"},
            {tag: "c++", cont: "<b>c++</b> and c", k: "c++", want: "<b>" + Com.tag1 + "c++" + Com.tag2 + "</b> and c"},
            {tag: "tag name p", cont: "<p style='x'>top</p>", k: "p", want: "<p style='x'>to" + Com.tag1 + "p" + Com.tag2 + "</p>"},
            {tag: "tag name br", cont: "a<br/>b", k: "br", want: "a<br/>b"},
            {tag: "entity nbsp", cont: "see&nbsp;below", k: "nbsp", want: "see&nbsp;below"},
            {tag: "blank matches nbsp", cont: "see&nbsp;below", k: "e b", want: "se" + Com.tag1 + "e&nbsp;b" + Com.tag2 + "elow"},
            {tag: "entity char", cont: "a&amp;b", k: "&", want: "a" + Com.tag1 + "&amp;" + Com.tag2 + "b"},
            {tag: "escaped key", cont: "x&lt;y", k: "<", want: "x" + Com.tag1 + "&lt;" + Com.tag2 + "y"},
            {tag: "attribute", cont: "<a href='cat'>dog</a>", k: "cat", want: "<a href='cat'>dog</a>"},
            {tag: "empty cont", cont: "", k: "x", want: ""},
            {tag: "empty key", cont: "abc", k: "", want: "abc"},
            {tag: "unknown entity", cont: "a&zz;b", k: "zz", want: "a&zz;b"},
            {tag: "chinese", cont: "读书笔记", k: "笔记", want: "读书" + Com.tag1 + "笔记" + Com.tag2}
        ]
    }

    function test_wrapKey(d) {
        compare(Com.wrapKey(d.cont, d.k), d.want)
    }

    function test_fileType_data() {
        return [
            {tag: "png", f: "/a/b.png", t: Com.file_type_img},
            {tag: "PNG", f: "/a/B.PNG", t: Com.file_type_img},
            {tag: "jpeg", f: "x.jpeg", t: Com.file_type_img},
            {tag: "bmp", f: "x.Bmp", t: Com.file_type_img},
            {tag: "txt", f: "My Clippings.txt", t: Com.file_type_txt},
            {tag: "TXT", f: "a.TXT", t: -1},
            {tag: "pdf", f: "a.pdf", t: Com.file_type_pdf},
            {tag: "html", f: "a.html", t: -1},
            {tag: "vy", f: "a.vy", t: Com.file_type_vy},
            {tag: "bare png", f: ".png", t: -1},
            {tag: "none", f: "readme", t: -1}
        ]
    }

    function test_fileType(d) {
        compare(Com.getFileType(d.f), d.t)
    }

    function test_localPath_data() {
        return [
            {tag: "url", s: "file:///home/u/a.png", p: "/home/u/a.png"},
            {tag: "blank", s: "file:///home/u/my%20pic.png", p: "/home/u/my pic.png"},
            {tag: "chinese", s: "file:///home/u/%E8%AF%BB%E4%B9%A6.txt", p: "/home/u/读书.txt"},
            {tag: "percent", s: "file:///tmp/100%25.vy", p: "/tmp/100%.vy"},
            {tag: "localhost", s: "file://localhost/tmp/a.vy", p: "/tmp/a.vy"},
            {tag: "bad escape", s: "file:///tmp/%zz.png", p: "/tmp/%zz.png"},
            {tag: "path", s: "  /tmp/a b.png\r", p: "/tmp/a b.png"}
        ]
    }

    function test_localPath(d) {
        compare(Com.toLocalPath(d.s), d.p)
    }

    function test_times() {
        compare(Com.parseTime(0, 1), ["", ""])
        compare(Com.parseTime(-5, 1), ["", ""])
        var t = new Date(2020, 2, 1, 9, 5, 0).getTime() / 1000
        compare(Com.parseTime(t, 1), ["2020/03/01", "09:05"])
        compare(Com.parseTime(t, 0), ["2020/03", "09:05"])
        compare(Com.parseTime(String(t), 1), ["2020/03/01", "09:05"])
        compare(Com.viewTime(t), "2020/03/01 09:05")
        compare(Com.getMonth(t), 3)
        compare(Com.convStrToTime("2020/3/1"), new Date(2020, 2, 1).getTime())
        compare(Com.convStrToTime("2020/12/31"), new Date(2020, 11, 31).getTime())
        compare(Com.convStrToTime("2020/x/1"), 0)
        compare(Com.convStrToTime(""), 0)
    }

    function test_sizes() {
        compare(Com.calImgSizeByWidth(2000, 1000, 500), [500, 250])
        compare(Com.calImgSizeByWidth(300, 100, 500), [300, 100])
        compare(Com.calImgSizeByWidth(0, 10), [0, 0])
        compare(Com.calImgSizeByWidth(10, -1, 100), [0, 0])
        compare(Com.calImgSizeByHeight(1000, 2000, 500), [250, 500])
        compare(Com.calImgSizeByHeight(0, 0, 500), [0, 0])
        compare(Com.zoom(100, 50), [120, 60])
        compare(Com.zoom(100, 50, 2), [200, 100])
        compare(Com.parseWithHeightInImgName("2020/20200301090500.123.640.480.png"), [640, 480])
        compare(Com.parseWithHeightInImgName("a.png"), 0)
        compare(Com.extraImgname("/x/2020/a.png"), "2020/a.png")
        compare(Com.extraImgname("a.png"), "")
        var s = Com.calImgSizeByWidth(4000, 2000)
        verify(s[0] > 0 && s[0] < 4000)
    }

    function test_small_helpers() {
        verify(Com.eq(1, 2, 1))
        verify(Com.eq(1))
        verify(!Com.eq(1, 2))
        verify(!Com.eq(1, "1"))
        compare(Com.min(3, 2), 2)
        compare(Com.max(3, 2), 3)
        compare(Com.abs(-4), 4)
        verify(Com.contains([1, 2], 2))
        verify(!Com.contains([1, 2], "2"))
        compare(Com.removeEmpty([" a ", "", "  ", "b\r"]), ["a", "b"])
        verify(Com.isDir("/tmp/x/ "))
        verify(!Com.isDir("/tmp/x"))
        verify(Com.isFile("/a"))
        verify(Com.isFile("C:\\a"))
        verify(!Com.isFile("a/b"))
        verify(Com.isNumber("12"))
        verify(!Com.isNumber("1a"))
        compare(Com.getWinKey(), "Meta")
    }

    function test_extensions() {
        compare("abc".insert(1, "X"), "aXbc")
        compare("abc".del(1, 1), "ac")
        compare("abc".replaceAt(2, "X"), "abX")
        compare("abc".replaceAt(0, "X"), "Xbc")
        compare("a##b".toArr("#"), ["a", "b"])
        compare("#3#5#".toArr("#").length, 2)
        compare("abc".reverse(), "cba")
        var a = [1, 2, 3]
        compare(a.remove(1), [2])
        compare(a, [1, 3])
        var keys = []
        for (var k in a)
            keys.push(k)
        compare(keys, ["0", "1"])
        var skeys = []
        for (var sk in new String("ab"))
            skeys.push(sk)
        compare(skeys, ["0", "1"])
    }

    function test_convPK() {
        var t = new Date(2021, 0, 2, 3, 4).getTime() / 1000
        var e = {id: 7, cid: 1, simple_cont: "hi", simple_html: "hi", img: "2021/x.640.480.png",
                 time: t, lst: 0, bj: false, jm: 0, tags: "#3#", imgs: ""}
        var p = Com.convPK(1, 1, e)
        compare(p.id, 7)
        compare(p.cont, "")
        compare(p.html, "")
        compare(p.img_path, Com.fileUrl($app.imgDir + "/2021/x.640.480.png"))
        verify(p.img_path.startsWith("file:///") && !p.img_path.startsWith("file:////"))
        compare(p.date_str, "2021/01/02")
        compare(p.time_str, "03:04")
        compare(p.src_w, 640)
        compare(p.src_h, 480)
        verify(p.visible_date)
        verify(p.visible_time)
        verify(!p.jm_ensure)
        compare(p.tags, "#3#")
        var keys = Object.keys(p)
        compare(keys, ["id", "cont", "html", "simple_cont", "simple_html", "img", "time", "lst",
                       "tags", "imgs", "bj", "cid", "jm", "img_path", "date_str", "time_str",
                       "src_w", "src_h", "visible_date", "visible_time", "total_h", "jm_ensure",
                       "cont_bak", "uuid", "file", "extra"])
        var same = Com.convPK("2021/01/02", "03:04", e)
        verify(!same.visible_date)
        verify(!same.visible_time)
        var noimg = Com.convPK(1, 1, {id: 1, time: 0})
        compare(noimg.img_path, "")
        compare(noimg.src_w, 0)
        compare(noimg.date_str, "")
        var badname = Com.convPK(1, 1, {id: 1, img: "2021/x.png"})
        compare(badname.src_w, 0)
    }

    function test_callbacks() {
        var got = []
        var a = Com.putFunc(function (p) { got.push("a" + p) })
        var b = Com.putFunc(function (p) { got.push("b" + p) })
        compare(a, 0)
        compare(b, 1)
        compare(window.cbid, 2)
        verify(Com.callback(1, "x"))
        verify(!Com.callback(1, "again"))
        verify(!Com.callback(99, "unknown"))
        verify(Com.callback(0, "y"))
        compare(got, ["bx", "ay"])
        compare(Object.keys(window.cbs).length, 0)
        compare(Com.putFunc(function () {}), 2)
    }

    ListModel {
        id: names
    }

    ListView {
        id: view
        model: names
        delegate: Item {}
    }

    function test_jump() {
        var rows = new Rows.Rows(names, view)
        rows.append([{"id": 1, "name": "Default"}, {"id": 2, "name": "abc"},
                     {"id": 3, "name": "abd"}, {"id": 4, "name": "jkl"}])
        Com.lastKeyTime = 0
        Com.preKeys = ""
        view.currentIndex = 0
        Com.jump({text: "a"}, rows)
        compare(view.currentIndex, 1)
        Com.jump({text: "b"}, rows)
        Com.jump({text: "d"}, rows)
        compare(view.currentIndex, 2)
        // After a pause the buffer starts again.
        Com.lastKeyTime = Date.now() - 1500
        Com.jump({text: "D"}, rows)
        compare(Com.preKeys, "D")
        compare(view.currentIndex, 0)
        // j and k move the selection; they never jump.
        Com.lastKeyTime = Date.now() - 1500
        Com.jump({text: "j"}, rows)
        compare(view.currentIndex, 0)
        Com.jump({text: "k"}, rows)
        compare(view.currentIndex, 0)
        Com.lastKeyTime = Date.now() - 1500
        Com.jump({text: ""}, rows)
        compare(view.currentIndex, 0)
    }
}

import QtQuick 2.15
import QtTest 1.15
import "../../qml/com/com.js" as Com
import "../../qml/com/tag.js" as Tag
import "../../qml/com/ui.js" as UI

TestCase {
    name: "Tag"

    TextInput {
        id: search
    }

    function manager(delegate) {
        return new Tag.TagManager(null, Com.type_pk, search, null, null, delegate || new Tag.TagDelegate())
    }

    function test_parseKey_data() {
        return [
            {tag: "plain", s: "  hello world ", want: ["hello world", []]},
            {tag: "one tag", s: "#work", want: ["", ["work"]]},
            {tag: "tags and key", s: "#a #b word more", want: ["word", ["a", "b"]]},
            {tag: "tag then key", s: "#a key", want: ["key", ["a"]]},
            {tag: "hash only", s: "#", want: ["#", []]},
            {tag: "empty", s: "", want: ["", []]}
        ]
    }

    function test_parseKey(d) {
        compare(manager().parseKey(d.s), d.want)
    }

    function test_searchText() {
        var m = manager()
        search.text = ""
        m.addTagFromSearchKey("work")
        compare(search.text, "#work ")
        m.addTagFromSearchKey("work")
        compare(search.text, "#work ")
        m.addTagFromSearchKey("home")
        compare(search.text, "#home #work")
        m.delTagFromSearchKey("home")
        compare(search.text, " #work")
        m.delTagFromSearchKey("nothing")
        compare(search.text, " #work")
    }

    // Tags are whole tokens of the search text: "#ab" is not the tag "a".
    function test_searchTokens_data() {
        return [
            {tag: "deselect keeps a longer tag", text: "#ab #a key", op: "del", name: "a", want: "#ab  key"},
            {tag: "deselect only a longer tag", text: "#ab key", op: "del", name: "a", want: "#ab key"},
            {tag: "deselect before another hash", text: "#a#ab", op: "del", name: "a", want: "#ab"},
            {tag: "deselect at the end", text: "#ab #a", op: "del", name: "a", want: "#ab "},
            {tag: "select beside a longer tag", text: "#ab", op: "add", name: "a", want: "#a #ab"},
            {tag: "select when there", text: "#ab #a", op: "add", name: "a", want: "#ab #a"}
        ]
    }

    function test_searchTokens(d) {
        var m = manager()
        search.text = d.text
        if (d.op === "add")
            m.addTagFromSearchKey(d.name)
        else
            m.delTagFromSearchKey(d.name)
        compare(search.text, d.want)
    }

    function test_sorting() {
        var m = manager()
        m.loadTagList(true, [{id: 1, tag: "b", n: 1}, {id: 2, tag: "a", n: 1}, {id: 3, tag: "c", n: 5}])
        compare(m.tag_list.map(function (t) { return t.tag }), ["c", "a", "b"])
        compare(m.tag_list_all.length, 3)
        m.loadTagList(false, [{id: 2, tag: "a", n: 1}])
        compare(m.tag_list.length, 1)
        compare(m.tag_list_all.length, 3)
        compare(m.getTagByIdFromAllTagList("3")[1].tag, "c")
        compare(m.getTagByIdFromAllTagList(9), 0)
        compare(m.findTag("a")[0], 0)
        compare(m.findTag("z"), 0)
    }

    function test_rightClick_data() {
        return [
            {tag: "first", tags: "", id: 3, want: "#3#"},
            {tag: "append", tags: "#3#", id: 5, want: "#3#5#"},
            {tag: "already", tags: "#3#5#", id: 5, want: null},
            {tag: "prefix id", tags: "#31#", id: 3, want: "#31#3#"},
            {tag: "limit", tags: "#1#2#3#4#5#6#", id: 7, want: null}
        ]
    }

    function test_rightClick(d) {
        var stored = null
        var tips = ""
        var del = new Tag.TagDelegate()
        del.getCurrentItem = function () { return {id: 9, tags: d.tags} }
        del.updateTags = function (id, tags) { stored = tags }
        del.tips = function (t) { tips = t }
        manager(del)
        del.rightClick({id: d.id, tag: "x"})
        compare(stored, d.want)
        if (d.tag === "limit")
            compare(tips, "No more than 6")
    }

    function test_dragOut_data() {
        return [
            {tag: "last tag", tags: "#3#", id: 3, want: ""},
            {tag: "middle", tags: "#1#3#5#", id: 3, want: "#1#5#"},
            {tag: "prefix id", tags: "#31#3#", id: 3, want: "#31#"},
            {tag: "id that starts another", tags: "#12#1#", id: 1, want: "#12#"}
        ]
    }

    function test_dragOut(d) {
        var stored = null
        var del = new Tag.TagDelegate()
        del.getCurrentItem = function () { return {id: 9, tags: d.tags} }
        del.updateTags = function (id, tags) { stored = tags }
        manager(del)
        del.onMoved(1, null, {x: 100, x0: 0, width: 20}, {id: d.id})
        compare(stored, d.want)
        stored = null
        del.onMoved(1, null, {x: 30, x0: 0, width: 20}, {id: d.id})
        compare(stored, null)
    }
}

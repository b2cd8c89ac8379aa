import QtQuick 2.15
import QtTest 1.15
import "../../qml/com/rows.js" as Rows

// The list object on a bare ListModel and a ListView: the rows, their index by id and their
// header pills after every kind of change, the steps, and the page requests.
TestCase {
    id: testCase
    name: "Rows"
    when: windowShown

    Component {
        id: listModel
        ListModel {}
    }
    Component {
        id: listView
        ListView {
            width: 100
            height: 100
            delegate: Item {
                width: 100
                height: 10
            }
        }
    }

    // A row: [id, day, time]; rows of a day run newest first, as the screens list them.
    function el(r) {
        return {"id": r[0], "date_str": r[1], "time_str": r[2]}
    }
    function els(list) {
        return list.map(el)
    }

    function make(withView) {
        var m = createTemporaryObject(listModel, testCase)
        var v = withView ? createTemporaryObject(listView, testCase, {"model": m}) : null
        var rows = new Rows.Rows(m, v, {"day": {"key": "date_str", "flag": "visible_date"},
                                        "time": {"key": "time_str", "flag": "visible_time"},
                                        "pageSize": 3})
        return rows
    }

    // [id, date shown, time shown] of every row, and the index agrees with the model.
    function shown(rows) {
        var r = []
        for (var i = 0; i < rows.model.count; i++) {
            var row = rows.model.get(i)
            r.push([row.id, row.visible_date, row.visible_time])
            compare(rows.byId(row.id), i, "index of " + row.id)
        }
        compare(rows.count(), rows.model.count)
        return r
    }

    readonly property var day1: [[5, "d1", "10:00"], [4, "d1", "10:00"], [3, "d1", "09:00"]]
    readonly property var day2: [[2, "d2", "12:00"], [1, "d2", "11:00"]]

    function test_headers_data() {
        return [{
            "tag": "append in two pages",
            "run": function (rows) {
                rows.append(els(day1.slice(0, 2)))
                rows.append(els(day1.slice(2).concat(day2)))
            },
            "rows": [[5, true, true], [4, false, false], [3, false, true], [2, true, true],
                     [1, false, true]]
        }, {
            "tag": "append skips listed ids",
            "run": function (rows) {
                rows.append(els(day1))
                rows.append(els([[4, "d1", "10:00"], [2, "d2", "12:00"], [2, "d2", "12:00"]]))
            },
            "rows": [[5, true, true], [4, false, false], [3, false, true], [2, true, true]]
        }, {
            "tag": "top insert of the same day and time",
            "run": function (rows) {
                rows.append(els(day1))
                rows.insert(0, els([[6, "d1", "10:00"]]))
            },
            "rows": [[6, true, true], [5, false, false], [4, false, false], [3, false, true]]
        }, {
            "tag": "top insert of a new day",
            "run": function (rows) {
                rows.append(els(day1))
                rows.insert(0, els([[7, "d0", "08:00"], [6, "d0", "07:00"]]))
            },
            "rows": [[7, true, true], [6, false, true], [5, true, true], [4, false, false],
                     [3, false, true]]
        }, {
            "tag": "insert between two days",
            "run": function (rows) {
                rows.append(els(day1.concat(day2)))
                rows.insert(3, els([[9, "d2", "13:00"]]))
            },
            "rows": [[5, true, true], [4, false, false], [3, false, true], [9, true, true],
                     [2, false, true], [1, false, true]]
        }, {
            "tag": "remove the first of a day",
            "run": function (rows) {
                rows.append(els(day1.concat(day2)))
                rows.removeId(2)
                rows.removeId(5)
            },
            "rows": [[4, true, true], [3, false, true], [1, true, true]]
        }, {
            "tag": "remove the middle of a day",
            "run": function (rows) {
                rows.append(els([[5, "d1", "10:00"], [4, "d1", "09:00"], [3, "d1", "10:00"]]))
                rows.removeId(4)
            },
            "rows": [[5, true, true], [3, false, false]]
        }, {
            "tag": "remove the last of a day",
            "run": function (rows) {
                rows.append(els(day1.concat(day2)))
                rows.removeId(3)
            },
            "rows": [[5, true, true], [4, false, false], [2, true, true], [1, false, true]]
        }, {
            "tag": "remove an unlisted id",
            "run": function (rows) {
                rows.append(els(day2))
                verify(!rows.removeId(77))
                verify(!rows.remove(5))
            },
            "rows": [[2, true, true], [1, false, true]]
        }, {
            "tag": "move across days",
            "run": function (rows) {
                rows.append(els(day1.concat(day2)))
                rows.move(0, 4) // 5 goes under 1
            },
            "rows": [[4, true, true], [3, false, true], [2, true, true], [1, false, true],
                     [5, true, true]]
        }, {
            "tag": "move up into a day",
            "run": function (rows) {
                rows.append(els(day1.concat([[8, "d1", "09:00"]])))
                rows.move(3, 0)
            },
            "rows": [[8, true, true], [5, false, true], [4, false, false], [3, false, true]]
        }, {
            "tag": "clear and append again",
            "run": function (rows) {
                rows.append(els(day1))
                rows.clear()
                compare(rows.byId(5), -1)
                rows.append(els(day2))
            },
            "rows": [[2, true, true], [1, false, true]]
        }]
    }

    function test_headers(data) {
        var rows = make(false)
        data.run(rows)
        compare(shown(rows), data.rows)
    }

    // The index stays right through a mix of changes at both ends and in between.
    function test_indexThroughChanges() {
        var rows = make(false)
        var list = []
        for (var i = 100; i > 0; i--)
            list.push([i, "d" + Math.floor(i / 10), "t" + i])
        rows.append(els(list.slice(0, 50)))
        rows.insert(0, els([[200, "d20", "x"], [199, "d19", "x"]]))
        rows.append(els(list.slice(50)))
        rows.removeId(60)
        rows.move(10, 80)
        rows.remove(0)
        rows.insert(40, els([[300, "d5", "y"]]))
        compare(rows.count(), 101)
        shown(rows)
        compare(rows.item(300).time_str, "y")
        compare(rows.lastId(), 1)
        compare(rows.item(60), null)
    }

    // Steps from the current row, or from the row of an id given; at the end the next page is
    // asked for first.
    function test_steps() {
        var rows = make(true)
        var more = 0
        var loadMore = function () { more += 1 }
        rows.append(els(day1.concat(day2)))
        rows.setCurrent(0)
        compare(rows.next(loadMore).id, 4)
        compare(rows.current().id, 4)
        compare(rows.previous().id, 5)
        compare(rows.previous(), null)
        compare(rows.currentIndex(), 0)
        // From the row of an id (the item another view shows), else from the current row.
        compare(rows.next(loadMore, 2).id, 1)
        compare(more, 0)
        compare(rows.next(loadMore), null)
        compare(more, 1)
        compare(rows.current().id, 1)
        compare(rows.previous(3).id, 4)
        compare(rows.previous(77).id, 5)
        rows.toLast()
        compare(rows.current().id, 1)
        rows.toFirst()
        compare(rows.current().id, 5)
        // Removing the current last row keeps a current row.
        rows.setCurrent(4)
        rows.remove(4)
        compare(rows.current().id, 2)
        compare(rows.last().id, 2)
    }

    // One page request at a time; reset() makes answers on their way stale, for a child list too.
    function test_pages() {
        var rows = make(false)
        var child = new Rows.Rows(createTemporaryObject(listModel, testCase), null,
                                  {"parent": rows, "pageSize": 3})
        verify(rows.ask({"from": 0}))
        compare(rows.ask({"from": 0}), null)
        verify(rows.busy())
        verify(child.ask({"page": 0}))
        // A full page: there may be more.
        verify(rows.take(els(day1)))
        verify(rows.more)
        verify(!rows.busy())
        verify(rows.ask({"from": 3}))
        rows.reset()
        compare(rows.count(), 0)
        compare(rows.take(els(day2)), null) // asked before the reset
        compare(child.take([{"id": 1}]), null)
        compare(child.count(), 0)
        verify(rows.ask({"from": 0}))
        // An answer no longer wanted adds nothing.
        compare(rows.take(els(day2), function (r) { return r.from === 5 }), null)
        compare(rows.count(), 0)
        verify(rows.ask({"from": 0}))
        verify(rows.take(els(day2), function (r) { return r.from === 0 }))
        verify(!rows.more)
        compare(shown(rows), [[2, true, true], [1, false, true]])
    }

    // Counts of an owner row never go below 0; rules of the screen's own find their row.
    function test_totalsAndFind() {
        var rows = new Rows.Rows(createTemporaryObject(listModel, testCase), null, {})
        rows.append([{"id": 1, "name": "a", "total": 1}, {"id": 2, "name": "b", "total": 0},
                     {"id": 3, "name": "c", "total": -1}])
        rows.total(1, 1)
        rows.total(2, -1)
        rows.total(9, 1)
        rows.total(3, 1) // not counted yet: stays so
        compare(rows.item(1).total, 2)
        compare(rows.item(2).total, 0)
        compare(rows.item(3).total, -1)
        compare(rows.find(function (r) { return r.name === "b" }), 1)
        compare(rows.find(function (r) { return r.name === "d" }), -1)
        verify(rows.setById(2, {"name": "B"}))
        compare(rows.get(1).name, "B")
        verify(!rows.setById(4, {"name": "D"}))
    }

    // A confirmed delete of the current row asks the store once, with the row's owner, until its
    // answer comes; the answer removes the row when the store deleted it.
    function test_deleteCurrent() {
        var rows = make(true)
        rows.append([{"id": 7, "cid": 2}, {"id": 8, "cid": 2}])
        var sent = []
        var send = function (id) { sent.push(id) }
        rows.setCurrent(-1)
        rows.deleteCurrent("cid", send)
        compare(sent, [])
        rows.setCurrent(1)
        rows.deleteCurrent("cid", send)
        rows.deleteCurrent("cid", send)
        compare(sent, [8])
        var d = rows.deleted(true)
        compare([d.id, d.cid], [8, 2])
        compare(rows.byId(8), -1)
        compare(rows.count(), 1)
        // Refused by the store, the row stays and may be asked for again.
        rows.setCurrent(0)
        rows.deleteCurrent("cid", send)
        verify(rows.deleted(false))
        compare(rows.count(), 1)
        rows.deleteCurrent("cid", send)
        compare(sent, [8, 7, 7])
        // An answer to nothing asked for removes nothing.
        verify(rows.deleted(true))
        verify(!rows.deleted(true))
        compare(rows.count(), 0)
    }

    function test_each() {
        var rows = make(false)
        rows.append([{"id": 1}, {"id": 2}, {"id": 3}])
        var seen = []
        rows.each(function (r, i) { seen.push([r.id, i]) })
        compare(seen, [[1, 0], [2, 1], [3, 2]])
    }
}

.pragma library
// Small extensions of the built-in text and array types. They are defined as non-enumerable
// properties so that walking an object or an array with for-in never meets them.

function define(proto, name, f) {
    Object.defineProperty(proto, name, {
        value: f,
        writable: true,
        configurable: true,
        enumerable: false
    })
}

define(String.prototype, "insert", function (i, s) {
    return this.slice(0, i) + s + this.slice(i)
})

define(String.prototype, "del", function (i, len) {
    return this.slice(0, i) + this.slice(i + len)
})

define(String.prototype, "replaceAt", function (i, dst) {
    return this.substr(0, i) + dst + (this.length > i + 1 ? this.substr(i + 1) : "")
})

define(String.prototype, "toArr", function (sep) {
    return this.split(sep).filter(function (e) {
        return e !== ""
    })
})

define(String.prototype, "reverse", function () {
    return this.split("").reverse().join("")
})

define(Array.prototype, "remove", function (i) {
    return this.splice(i, 1)
})

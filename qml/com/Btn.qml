MyBtn {
    width: 50
    height: 30
    radius: 0
}

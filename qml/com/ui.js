// Sizes (point sizes for fonts), spacings and colours of the screens. Windows gets a denser set.
var platform = $app.getPlatform()
var win = platform === 0

function pick(normal, windows) {
    return win ? windows : normal
}

var nav_width = 70
var main_st_height = pick(0, 24)
var nav_btn_imp_font_size = pick(25, 20)
var nav_btn_more_font_size = pick(25, 20)
var book_edit_label_font_size = pick(16, 12)
var book_btn_view_font_size = pick(15, 11)
var book_btn_tag_font_size = pick(22, 14)
var book_btn_add_font_size = pick(25, 20)
var col_font_size = 16
var btn_font_size = pick(14, 11)
var total_font_size = pick(12, 10)
var date_font_size = pick(12, 10)
var note_font_size = pick(15, 12)
var detail_time_font_size = pick(13, 10)
var tag_off = pick(18, 22)
var about_label_font_size = pick(12, 10)
var my_feild_font_size = pick(12, 8)
var ui_pk_list_margin = 10
var ui_pk_text_margin = 10
var ui_date_height = 20
var ui_col_row_height = 30
var ui_pk_cont_space = 15
var ui_separate_height = 1
var ui_separate_color = "#E8E8E8"
var ui_font_pk = pick(15, 12)
var ui_font_pk_time = pick(11, 10)
var ui_line_height_pk = 1.2
var ui_highlight_color = $app.getCfgVal("ui_highlight_color")
var normal_font_size = pick(14, 12)
var title2_font_size = pick(12, 10)

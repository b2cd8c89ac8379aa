#pragma once

#include <QRegularExpression>

// File names a dropped folder contributes: texts and images by their (lower-case) extension.
extern const QRegularExpression Reg_Text_Img;

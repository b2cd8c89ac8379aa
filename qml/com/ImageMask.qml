import QtQuick 2.15
import QtGraphicalEffects 1.0

// The rounded mask over MyImage's picture, in a file of its own: the graphical effects load only
// where shaders draw it (not with software rendering).
OpacityMask {}

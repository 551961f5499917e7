#pragma once
// The waveform view in one include: the sample buffer's valid length, the
// channel drawing, the two windows, the position and its status line, the
// navigation, the mark drag, the sync panel and the band of a long capture.
#include "view/annotation_rows.h"
#include "view/channel_drawing.h"
#include "view/mark_drag.h"
#include "view/navigation.h"
#include "view/position.h"
#include "view/record_length.h"
#include "view/sync_panel.h"
#include "view/view_state.h"
#include "view/window_band.h"
#include "view/windows.h"

#pragma once
// The acquisition subsystem in one include: the sample formula and channel
// masks, probe power, the host's critical section, the timer hook and the
// calibration of the maximum rate, and the recording engine.
#include "acquire/acquire_state.h"
#include "acquire/calibration.h"
#include "acquire/capture_loops.h"
#include "acquire/channel_masks.h"
#include "acquire/frequency_meter.h"
#include "acquire/host_section.h"
#include "acquire/oscilloscope.h"
#include "acquire/probe_ports.h"
#include "acquire/probe_power.h"
#include "acquire/recording.h"
#include "acquire/sampling_port.h"
#include "acquire/timer_hook.h"

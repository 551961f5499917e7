# Read by ctest after the shell tests gtest found (TEST_INCLUDE_FILES). The
# random-event run on libsigrok's demo device takes the device's own time,
# in real time, for every recording and burst: about 3 ms an event, so make
# soak's count (LA_RANDOM_EVENTS) takes it far past the suite's limit of
# 300 s. Its limit grows with the count; a run that stops making progress
# still fails at once, at the test's own limit for each run.
set(events 6000)  # the suite's own count (sigrok_soak in random_events_run_test.cpp)
if(DEFINED ENV{LA_RANDOM_EVENTS} AND "$ENV{LA_RANDOM_EVENTS}" MATCHES "^[0-9]+$")
  if("$ENV{LA_RANDOM_EVENTS}" GREATER 0)
    set(events "$ENV{LA_RANDOM_EVENTS}")
  endif()
endif()
math(EXPR limit "300 + ${events} * 30 / 1000")
set_tests_properties(
  "RandomEventsRun.TheAnalyserOnALibsigrokDeviceTakesEveryRandomEventWithoutAFault"
  PROPERTIES TIMEOUT ${limit})

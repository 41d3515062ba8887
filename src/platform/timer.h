#pragma once
// Asynchronous timers: a callback called once per interval on a thread of the timer's own.
//
// - Ticks of one timer never overlap: the callback runs on the timer's thread. A tick that
//   falls due while the previous one still runs is delayed until it has ended; ticks missed
//   meanwhile are not made up (one tick, then the schedule goes on from it).
// - The schedule is a grid of periods that keeps running while the timer is disabled: the
//   first tick after enabling comes when the running period next ends.
// - An interval set during a tick takes effect from the start of that tick: the next tick
//   comes one new interval after the current tick began.
// - An interval of zero, below zero or not a number runs as 0.1 s.
// - All waits go through the clock seam (clock.h).

constexpr int EVENT_TIMER_TICK = 1000;
constexpr int ASYNC_ATTR_ENABLED = 1;   // int: 1 enabled, 0 disabled
constexpr int ASYNC_ATTR_INTERVAL = 2;  // double: seconds

constexpr int kTimerBadId = -1;
constexpr int kTimerBadAttribute = -2;
constexpr int kTimerCannotStart = -3;

// The timer callback: (reserved, timer id, event, callback data, event data 1, event data 2).
using AsyncCallbackPtr = int (*)(int reserved, int timerId, int event, void* callbackData,
                                 int eventData1, int eventData2);

// Creates a timer: interval in seconds, count of ticks (-1: no limit), initial state
// (1 enabled, 0 disabled). Returns its id (> 0) or a negative code.
int NewAsyncTimer(double interval_s, int count, int initialState, AsyncCallbackPtr callback,
                  void* callbackData);
int SetAsyncTimerAttribute(int timerId, int attribute, int value);
int SetAsyncTimerAttribute(int timerId, int attribute, double value);
int GetAsyncTimerAttribute(int timerId, int attribute, int& value);
int GetAsyncTimerAttribute(int timerId, int attribute, double& value);
// Returns once no tick of the timer is running. On the UI thread it carries out the UI calls
// that the tick makes meanwhile, so waiting for a tick can never deadlock against it.
int WaitForAsyncTimerIdle(int timerId);
// Stops the timer for good and waits as WaitForAsyncTimerIdle does. 0 or kTimerBadId.
int DiscardAsyncTimer(int timerId);
// Discards every timer (shutdown).
void DiscardAllAsyncTimers();

// Ending tavtool on Ctrl-C and termination signals. SDL would turn them into
// quit events that a command-line run never reads, so SDL is told to leave
// them alone and the default action (ending the process) stands; while a
// temporary file is being written it is removed first, so an interrupted run
// leaves neither a file under the final name nor a stray temporary one.
#pragma once

// Call once at start-up, before SDL is initialised.
void interrupt_init();

// Names the temporary file to remove if a signal ends the run now (null:
// none). The name is copied; at most one file is guarded at a time.
void interrupt_guard_temp(const char* path);

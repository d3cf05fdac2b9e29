#pragma once

// Resets what the project being closed owned in the process, after the project layer has closed it
// (host_state_owners.cpp lists every process-wide state with its owner and where that owner ends).
void host_end_project();

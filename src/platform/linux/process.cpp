// Filled in by the subsystem that needs it.

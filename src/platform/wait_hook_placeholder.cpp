// Replaced by the core services implementation.

// Replaced by the UI services implementation.

// Placeholder icon.

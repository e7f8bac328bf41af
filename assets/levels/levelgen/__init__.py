"""Level definitions and the generator of the level bundles (airport files and art)."""

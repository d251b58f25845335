"""dpcli: the command-line tool over the shadow layer."""

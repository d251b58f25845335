"""Generator of the binding, its stand-in libraries and its shadow layer
from the API description under api/."""

// Placeholder: interface preferences arrive with the dashboard.
"use strict";

// Placeholder: translations arrive with the dashboard.
"use strict";

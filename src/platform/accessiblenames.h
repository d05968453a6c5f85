#pragma once
// Accessible names as the operator reads them. By default a screen reader announces a group box that
// stands inside another group box by the outer box's title; installed once at start-up, this makes
// every group box announce its own title (access-key '&' left out), as its buttons already do.

void InstallAccessibleCaptions();

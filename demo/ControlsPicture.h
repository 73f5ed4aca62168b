#pragma once
// Writes controls.png into the working folder: one view of an online control
// holding one of each parameter control a layout can name, filled with view
// data, drawn by the headless window layer. 0 on success.
int WriteControlsPicture();

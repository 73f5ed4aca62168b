#pragma once
// Writes frame.png into the working folder: the frame of an online control
// before any layout is loaded (identification band, toolbar, navigation tree,
// status bar with its icons), drawn by the headless window layer. 0 on success.
int WriteControlFramePicture();

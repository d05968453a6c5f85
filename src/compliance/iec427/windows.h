#pragma once
void RegisterIec427Windows();

@echo off
rem Starts the Tovimbra door from its own directory.
C:
cd \TOVIM
TOVIMBRA.EXE TOVIMBRA.CNF

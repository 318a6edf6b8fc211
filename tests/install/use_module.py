"""Imports the installed fpdrv module, which finds the installed library by itself."""
import fpdrv

s = fpdrv.open_virtual(clock=(2025, 3, 1, 9, 30))
print("python", s.CFSTART("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, ""), s.CFGETTIME(),
      fpdrv.__file__)
s.close()

# The folder graph: for each folder, the folders its files may include (their own
# folder first). The driver's layers depend downward only; the printer and the emulator
# know no driver; only the program, and the console's own tests and fuzz target, include
# the console. The codec (code page 852, the host runtime's values) is shared by the two
# hosts of the driver, the console and the library. Build targets see exactly these folders, and a test checks every
# #include against them.
set(driver_common driver/common)
set(driver_serial driver/serial ${driver_common} platform)
set(driver_encoding driver/encoding ${driver_common})
set(driver_link driver/link driver/encoding ${driver_serial})
set(driver_fiscal driver/fiscal ${driver_link})
set(driver_host driver/host ${driver_fiscal})
set(driver_all ${driver_host})
list(REMOVE_DUPLICATES driver_all)

set(fpdrv_allowed_platform platform)
set(fpdrv_allowed_codec codec)
set(fpdrv_allowed_driver/common ${driver_common})
set(fpdrv_allowed_driver/serial ${driver_serial})
set(fpdrv_allowed_driver/encoding ${driver_encoding})
set(fpdrv_allowed_driver/link ${driver_link})
set(fpdrv_allowed_driver/fiscal ${driver_fiscal})
set(fpdrv_allowed_driver/host ${driver_host})
set(fpdrv_allowed_emu emu platform)
set(fpdrv_allowed_printer printer emu platform)
set(fpdrv_allowed_line line emu platform)
set(fpdrv_allowed_machine machine emu printer line platform ${driver_all})
set(fpdrv_allowed_console/script console/script codec ${driver_all})
set(fpdrv_allowed_console console console/script codec machine emu printer line platform ${driver_all})
set(fpdrv_allowed_api api codec machine emu printer line platform ${driver_all})
set(fpdrv_allowed_tools tools console console/script codec api machine emu printer line platform ${driver_all})
set(testing_sees tests/support machine emu printer line platform api codec ${driver_all})
set(fpdrv_allowed_tests/support ${testing_sees})
set(fpdrv_allowed_tests tests ${testing_sees})
set(fpdrv_allowed_tests/console tests console console/script ${testing_sees})
set(fpdrv_allowed_tests/scripts tests console ${testing_sees})
set(fpdrv_allowed_bench bench ${testing_sees})
set(fpdrv_allowed_fuzz fuzz console console/script ${testing_sees})
set(fpdrv_allowed_examples api)
# A public header is named as its users name it: "fpdrv/..." is the library's own.
set(fpdrv_public_header_fpdrv api)
set(FPDRV_FOLDERS platform codec driver/common driver/serial driver/encoding driver/link driver/fiscal
    driver/host emu printer line machine console/script console api tools tests/support tests/console
    tests/scripts tests bench fuzz examples)


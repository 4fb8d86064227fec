/* The stand-in driver's kernel glue: creates its device objects and their symbolic
 * links, completes create and close, and hands each control request to the answers
 * (StandinAnswers.cpp). */
#include <ntddk.h>

#include "StandinAnswers.h"

/* Each device object's extension holds its index among the device objects. */
typedef struct {
    /* Index into the answers' device table, written in DriverEntry right after the device object
       is created. */
    int index;
} STANDIN_EXTENSION;

/* Records status and byte count in the IRP, completes it, and returns the same status so dispatch
   routines can return it directly. */
static NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

/* Opening and closing any of the device objects always succeed with no data. */
static NTSTATUS DispatchCreateClose(PDEVICE_OBJECT device, PIRP irp) {
    (void)device;
    return Complete(irp, STATUS_SUCCESS, 0);
}

/* With buffered I/O, input and output share SystemBuffer; the answers read the input from it
   before writing the output, and their byte count becomes Information, how much goes back to the
   caller. */
static NTSTATUS DispatchControl(PDEVICE_OBJECT device, PIRP irp) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    const STANDIN_EXTENSION* extension = device->DeviceExtension;
    unsigned long returned = 0;
    const long status = StandinAnswer(
        extension->index, stack->Parameters.DeviceIoControl.IoControlCode,
        irp->AssociatedIrp.SystemBuffer, stack->Parameters.DeviceIoControl.InputBufferLength,
        stack->Parameters.DeviceIoControl.OutputBufferLength, &returned);
    return Complete(irp, (NTSTATUS)status, returned);
}

/* Removes the links of every index, then deletes devices until the driver's list is empty, since
   IoDeleteDevice takes each one off that list. */
static void Unload(PDRIVER_OBJECT driver) {
    for (int i = 0; i < kStandinDeviceCount; ++i) {
        UNICODE_STRING link;
        RtlInitUnicodeString(&link, (PCWSTR)StandinLinkName(i));
        IoDeleteSymbolicLink(&link);
    }
    while (driver->DeviceObject) IoDeleteDevice(driver->DeviceObject);
}

/* The entry point the kernel calls (linked with --entry). */
NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);

NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
    (void)registryPath;
    driver->MajorFunction[IRP_MJ_CREATE] = DispatchCreateClose;
    driver->MajorFunction[IRP_MJ_CLOSE] = DispatchCreateClose;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchControl;
    driver->DriverUnload = Unload;
    /* On any failed step, Unload removes what was made so far and the status is returned, so the
       driver does not load with only some of its devices. */
    for (int i = 0; i < kStandinDeviceCount; ++i) {
        UNICODE_STRING name, link;
        RtlInitUnicodeString(&name, (PCWSTR)StandinDeviceName(i));
        RtlInitUnicodeString(&link, (PCWSTR)StandinLinkName(i));
        PDEVICE_OBJECT device = NULL;
        NTSTATUS status = IoCreateDevice(driver, sizeof(STANDIN_EXTENSION), &name,
                                         FILE_DEVICE_UNKNOWN, 0, FALSE, &device);
        if (NT_SUCCESS(status)) {
            ((STANDIN_EXTENSION*)device->DeviceExtension)->index = i;
            status = IoCreateSymbolicLink(&link, &name);
        }
        if (!NT_SUCCESS(status)) {
            Unload(driver);
            return status;
        }
    }
    return STATUS_SUCCESS;
}

unit MakeDialog;

{ Make file of the dialog group. }

interface

uses
  KpDialog;

implementation

end.

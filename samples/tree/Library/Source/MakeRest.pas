unit MakeRest;

{ Make file of the remaining units; they live beside the TP 7.0 group. }

interface

uses
  KpDos;

implementation

end.

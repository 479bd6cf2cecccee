unit MakeTP70;

{ Make file of the Turbo Pascal 7.0 compatibility group. }

interface

uses
  KpCrt;

implementation

end.

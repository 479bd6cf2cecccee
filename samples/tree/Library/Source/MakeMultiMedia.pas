unit MakeMultiMedia;

{ Make file of the multimedia group. }

interface

uses
  KpMedia;

implementation

end.
